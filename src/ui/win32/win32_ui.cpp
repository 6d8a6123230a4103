#include "ui/win32/win32_ui.h"

#include "ui/ui_host.h"

void InstallWin32Ui(HINSTANCE instance) {}
