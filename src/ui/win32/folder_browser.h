#pragma once
// The system's folder browser for the start dialog's Browse button.
#include <windows.h>

#include <cstddef>

// Rooted at the desktop, file-system folders only, in the new dialog style.
// True when a folder was chosen; its path is then in `path`.
bool BrowseForFolderPath(HWND owner, const char* title, char* path, size_t capacity);
