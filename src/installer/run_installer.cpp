#include "installer/run_installer.h"

#include "errors/error_state.h"
#include "platform/platform.h"

void RunInstaller() { platform::ExitProcess(CurrentExitCode()); }
