// Entry point of the Windows build: installs the dialog front end and runs the
// installer, which never returns.
#include <windows.h>

#include "installer/run_installer.h"
#include "platform/platform.h"
#include "ui/win32/win32_ui.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  platform::RestrictLibrarySearch();
  InstallWin32Ui(instance);
  RunInstaller();
}
