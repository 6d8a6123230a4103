#pragma once
// The system's open and save dialogs, for the next-volume dialog's Browse button.
#include <windows.h>

#include <cstddef>

// `name` (a buffer of `capacity` bytes) is the initial file name and, on
// success, the chosen one. The filter list holds `filterName` (as description
// and pattern) when it is not empty, then "All files". The current folder is the
// initial one when the name has no folder part. True when a file was chosen.
bool ChooseFile(HWND owner, const char* title, char* name, size_t capacity, bool save, const char* filterName);
