#include "installer/installer_ui.h"

#include "installer/silent_installer_ui.h"

namespace {

// Stateless, so a constant, like the silent feedback (user_feedback.cpp).
const SilentInstallerUi silentUi{};
InstallerUi* currentUi = nullptr;  // none set: the silent one

}  // namespace

InstallerUi& Ui() { return currentUi != nullptr ? *currentUi : const_cast<SilentInstallerUi&>(silentUi); }

void SetInstallerUi(InstallerUi* ui) { currentUi = ui; }
