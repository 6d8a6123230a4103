/*
 * Turns the module's three question kinds into MessageBoxA styles and the pressed button back into
 * a MessageBoxResult.
 */
#include "ui/win32/message_box.h"

MessageBoxResult ShowModuleMessageBox(HWND owner, const char* text, const char* caption, MessageBoxKind kind) {
  // Any kind other than the first two gets Retry and Cancel with a warning icon.
  UINT style = kind == MessageBoxKind::ExclamationOk   ? MB_OK | MB_ICONEXCLAMATION
               : kind == MessageBoxKind::QuestionYesNo ? MB_YESNO | MB_ICONQUESTION
                                                       : MB_RETRYCANCEL | MB_ICONWARNING;
  switch (MessageBoxA(owner, text, caption, style)) {
    case IDYES:
      return MessageBoxResult::Yes;
    case IDNO:
      return MessageBoxResult::No;
    case IDRETRY:
      return MessageBoxResult::Retry;
    case IDOK:
      return MessageBoxResult::Ok;
    // IDCANCEL, and 0 when the box could not be created, both come back as Cancel.
    default:
      return MessageBoxResult::Cancel;
  }
}
