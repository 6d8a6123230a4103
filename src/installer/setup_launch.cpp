#include "installer/setup_launch.h"

#include "installer/install_state.h"

// Starting programs is not built yet: the command is recorded in the install
// record ("setup <command>" or "presetup <command>") and nothing runs.
void RunSetupCommand(char* command, bool isPresetup) { RecordPendingAction(isPresetup ? "presetup" : "setup", command); }
