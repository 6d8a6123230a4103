#pragma once
// The password dialog GETPASSWORD1: the name of the encrypted file (or archive)
// and a field whose characters are hidden.
#include <windows.h>

#include "feedback/user_feedback.h"

// Runs the dialog modally, owned by `owner` (may be null). On OK the typed text
// (at most capacity - 1 characters, maybe none) is in `typed`; NotShown when
// the dialog could not be created.
PasswordDialogResult RunPasswordDialogBox(HINSTANCE instance, HWND owner, const char* name, char* typed,
                                          size_t capacity);
