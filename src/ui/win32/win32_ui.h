#pragma once
// The dialog front end of the Windows build.
#include <windows.h>

void InstallWin32Ui(HINSTANCE instance);
