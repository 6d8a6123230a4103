#include "installer/installer_ui.h"

#include "installer/silent_installer_ui.h"

namespace {

SilentInstallerUi silentUi;
InstallerUi* currentUi = &silentUi;

}  // namespace

InstallerUi& Ui() { return *currentUi; }

void SetInstallerUi(InstallerUi* ui) { currentUi = ui != nullptr ? ui : &silentUi; }
