#include "installer/setup_launch.h"

#include "installer/install_state.h"

// Planned: start the program and wait for it. Until then the command is
// recorded in the install record ("setup <command>" or "presetup <command>")
// and nothing runs.
void RunSetupCommand(char* command, bool isPresetup) { RecordPendingAction(isPresetup ? "presetup" : "setup", command); }
