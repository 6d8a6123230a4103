#pragma once
// Translated dialogs: every dialog procedure hands each message to
// DialogLocalizeHook first, with its template's name. On WM_SETFONT (before the
// controls exist) it turns on right-to-left layout when the translation asks
// for it; on WM_INITDIALOG it translates the caption and the controls' texts
// and scales the dialog by the translation's size entry.
#include <windows.h>

// `flags` is 0 in this module; the other parameters are the message's own.
void DialogLocalizeHook(HWND window, UINT message, WPARAM wParam, int flags, const char* dialogName, LPARAM lParam);

void TranslateDialog(HWND dialog, const char* dialogName);
