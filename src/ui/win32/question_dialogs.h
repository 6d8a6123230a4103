#pragma once
// The dialogs of the questions an installation asks besides the password:
// LICENSEDLG, REPLACEFILEDLG with RENAMEDLG, and ASKNEXTVOL. Each procedure
// hands its messages to DialogLocalizeHook first, with its template's name.
#include <windows.h>

#include <cstddef>

#include "feedback/user_feedback.h"

// The license text (HTML, shown as plain text) with Accept and Decline, without
// an owner; an empty title keeps the template's caption. True when accepted.
bool RunLicenseDialogBox(HINSTANCE instance, const char* title, const char* text);

// The replace question; returns the template's result (1 Yes, 2 No, 3 Yes to
// all, 4 Rename, 5 Cancel, 6 No to all), 0 when it could not be shown.
int RunReplaceDialogBox(HINSTANCE instance, HWND owner, const OverwriteQuestion& question);

// Shows `name` in both fields; on OK the new name (at most capacity - 1 bytes)
// is in `newName`.
bool RunRenameDialogBox(HINSTANCE instance, HWND owner, const char* name, char* newName, size_t capacity);

// Shows the volume's name for editing, with Browse through the open-file
// dialog; true on OK, with the name as the user left it in `name`.
bool RunNextVolumeDialogBox(HINSTANCE instance, HWND owner, char* name, size_t capacity);
