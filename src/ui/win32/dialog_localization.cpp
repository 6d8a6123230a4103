#include "ui/win32/dialog_localization.h"

#include "ui/localization.h"

namespace {

constexpr int kMaxControls = 512;
constexpr size_t kTextCapacity = 1024;

PixelRect ToPixelRect(const RECT& r) { return {int(r.left), int(r.top), int(r.right), int(r.bottom)}; }

// A dialog laid out right to left places its controls from its right edge:
// the same arithmetic then runs on the rectangle mirrored inside the window.
PixelRect AsLaidOut(const PixelRect& control, const PixelRect& window, bool rightToLeft) {
  if (!rightToLeft) return control;
  return {window.left + (window.right - control.right), control.top, window.left + (window.right - control.left),
          control.bottom};
}

// Replaces a window's text by its translation. Empty texts stay empty: the
// empty text's key is the dialog's size entry.
void LocalizeWindowText(HWND window, const char* dialogName) {
  char text[kTextCapacity];
  if (GetWindowTextA(window, text, int(sizeof text)) <= 0) return;
  Localize(text, text, sizeof text, dialogName, kDialogKind);
  SetWindowTextA(window, text);
}

}  // namespace

void TranslateDialog(HWND dialog, const char* dialogName) {
  const DialogScale scale = LookUpDialogScale(dialogName);
  RECT windowRect, client;
  GetWindowRect(dialog, &windowRect);
  GetClientRect(dialog, &client);
  const PixelRect window = ToPixelRect(windowRect);
  const DialogBorders borders = MeasureDialogBorders(window, client.right, client.bottom);
  if (scale.Scaling()) {
    PixelBox size = ScaledDialogSize(scale, borders, client.right, client.bottom);
    SetWindowPos(dialog, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  LocalizeWindowText(dialog, dialogName);

  const bool rightToLeft = (GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  const int captionHeight = borders.height - GetSystemMetrics(SM_CYDLGFRAME);
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int i = 0; i < kMaxControls && child != nullptr; i++) {
    LocalizeWindowText(child, dialogName);
    if (scale.Scaling()) {
      RECT r;
      GetWindowRect(child, &r);
      PixelBox box =
          ScaledControlBox(scale, window, borders.width, captionHeight, AsLaidOut(ToPixelRect(r), window, rightToLeft));
      SetWindowPos(child, nullptr, box.x, box.y, box.width, box.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

void DialogLocalizeHook(HWND window, UINT message, WPARAM, int, const char* dialogName, LPARAM) {
  if (message == WM_SETFONT) {
    // Before the controls are created, so that they are mirrored with the dialog.
    if (LocalizationRightToLeft())
      SetWindowLongPtrA(window, GWL_EXSTYLE, GetWindowLongPtrA(window, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  } else if (message == WM_INITDIALOG) {
    TranslateDialog(window, dialogName);
  }
}
