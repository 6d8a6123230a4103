#pragma once
// The run's two formatted text views (ui/win32/html_view.h): the start text over
// the start dialog's log, which gives way to the log at its first line, and the
// license text over the license dialog's text control.
#include <windows.h>

// Shows the start text over the log control of the start dialog `dialog`.
void ShowStartTextView(HWND dialog, const char* text);
// Removes the start text's view (the log then shows itself).
void DestroyStartTextView();
// Shows the license text over the text control of the license dialog `dialog`;
// called by that dialog's procedure while it initializes. The text must live
// until the call returns.
void ShowLicenseTextView(HWND dialog, const char* text);
// At the end of the run: both views' windows, and OLE where a view started it.
void DestroyTextViews();
