#include "ui/win32/password_dialog.h"

#include "support/memory.h"
#include "ui/win32/dialog_localization.h"
#include "ui/win32/resource_ids.h"

namespace {

struct PasswordDialogContext {
  const char* name;
  char* typed;
  size_t capacity;
};

// Reads the field into the caller's buffer and empties the field, so that the
// control's own copy of the password does not outlive the dialog.
void TakeTypedPassword(HWND dialog, const PasswordDialogContext& context) {
  context.typed[0] = 0;
  GetDlgItemTextA(dialog, ID_PASSWORD_EDIT, context.typed, int(context.capacity));
  context.typed[context.capacity - 1] = 0;
  SetDlgItemTextA(dialog, ID_PASSWORD_EDIT, "");
}

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogLocalizeHook(dialog, message, wParam, 0, "GETPASSWORD1", lParam);
  switch (message) {
    case WM_INITDIALOG: {
      const auto* context = reinterpret_cast<const PasswordDialogContext*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      // The label shortens a long path with an ellipsis in its middle.
      SetDlgItemTextA(dialog, ID_PASSWORD_NAME, context->name);
      SendDlgItemMessageA(dialog, ID_PASSWORD_EDIT, EM_LIMITTEXT, WPARAM(context->capacity - 1), 0);
      SetForegroundWindow(dialog);
      return TRUE;  // the focus goes to the password field, the first that takes it
    }
    case WM_COMMAND: {
      const auto* context = reinterpret_cast<const PasswordDialogContext*>(GetWindowLongPtrA(dialog, DWLP_USER));
      switch (LOWORD(wParam)) {
        case IDOK:
          TakeTypedPassword(dialog, *context);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          SetDlgItemTextA(dialog, ID_PASSWORD_EDIT, "");
          EndDialog(dialog, 0);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

}  // namespace

PasswordDialogResult RunPasswordDialogBox(HINSTANCE instance, HWND owner, const char* name, char* typed,
                                          size_t capacity) {
  if (capacity == 0) return PasswordDialogResult::NotShown;
  PasswordDialogContext context = {name, typed, capacity};
  INT_PTR result =
      DialogBoxParamA(instance, "GETPASSWORD1", owner, PasswordDialogProc, reinterpret_cast<LPARAM>(&context));
  if (result == -1) return PasswordDialogResult::NotShown;
  return result == 1 ? PasswordDialogResult::Ok : PasswordDialogResult::Cancelled;
}
