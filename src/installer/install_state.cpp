#include "installer/install_state.h"

#include <cstring>

namespace {
InstallState installState;
}

InstallState& GetInstallState() { return installState; }

void ResetInstallState() {
  installState.~InstallState();
  new (&installState) InstallState();
}

void RecordPendingAction(const char* what, const char* detail) {
  GrowableArray<char>& actions = installState.pendingActions;
  if (!actions.empty()) actions.Resize(actions.size() - 1);  // the terminator goes
  actions.Append(what, std::strlen(what));
  actions.Push(' ');
  actions.Append(detail, std::strlen(detail));
  actions.Push('\n');
  actions.Push(0);
}
