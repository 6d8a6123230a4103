#include "installer/install_state.h"

namespace {
InstallState installState;
}

InstallState& GetInstallState() { return installState; }

void ResetInstallState() {
  installState.~InstallState();
  new (&installState) InstallState();
}
