// Entry point of the Linux build: hands the arguments to the platform layer and
// runs the installer with the terminal front end.
#include "installer/run_installer.h"
#include "platform/platform.h"
#include "ui/console/console_ui.h"

int main(int argc, char** argv) {
  platform::SetProcessArguments(argc, argv);
  InstallConsoleUi();
  RunInstaller();
}
