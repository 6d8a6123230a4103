#include "installer/installer_ui.h"

namespace {

InstallerUi silentUi;
InstallerUi* currentUi = &silentUi;

}  // namespace

InstallerUi& Ui() { return *currentUi; }

void SetInstallerUi(InstallerUi* ui) { currentUi = ui != nullptr ? ui : &silentUi; }
