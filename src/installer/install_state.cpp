/*
 * Keeps the one InstallState and rebuilds it in place on reset.
 */
#include "installer/install_state.h"

#include <new>

namespace {
InstallState installState;
}

InstallState& GetInstallState() { return installState; }

void ResetInstallState() {
  installState.~InstallState();
  new (&installState) InstallState();
}
