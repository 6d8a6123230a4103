#pragma once
// The start dialog STARTDLG: picture, start text and log, destination folder,
// progress bar, Install and Cancel. Its procedure prepares the controls and
// hands initialization and the buttons to the installation flow's handlers.
#include <windows.h>

#include "installer/installer_ui.h"
#include "ui/win32/module_art.h"

// Runs the dialog modally, without an owner; returns the result it ended with
// (0 also when it could not be created).
int RunStartDialogBox(HINSTANCE instance, StartDialogHandlers& handlers, const ModuleArt& art);

// The dialog's window while it exists, else null.
HWND StartDialogWindow();

// The control id of a part of the dialog (0 for the title, which is the dialog's
// own text), and the window of a part (the dialog itself for the title); null
// while the dialog does not exist.
int StartDialogControlId(StartDialogPart part);
HWND StartDialogPartWindow(StartDialogPart part);

// Appends a line to the log; error lines are bold dark red. Plain lines are
// held back until ShowPendingLogLines (an error line shows them first).
void AppendLogLine(bool isError, const char* text);
// Puts the plain lines held back into the log.
void ShowPendingLogLines();

void SetStartProgress(int percent);
