/*
 * The modal dialogs for the license, the replace question, renaming and the next volume. Each
 * public Run function fills a context on its own stack and passes its address to DialogBoxParamA.
 * The procedure stores that address in the dialog's user data at WM_INITDIALOG and reads it back
 * for later messages. The results are 1 or 0, or the replace code, and the caller's buffers are
 * filled only on OK.
 */
#include "ui/win32/question_dialogs.h"

#include <shellapi.h>

#include "feedback/messages.h"
#include "fs/path_names.h"
#include "support/limits_and_versions.h"
#include "support/strings.h"
#include "ui/overwrite_details.h"
#include "ui/win32/dialog_localization.h"
#include "ui/win32/file_chooser.h"
#include "ui/win32/module_art.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/text_views.h"

namespace {

// Each dialog here takes every message the same way: the localization hook
// first, then what the dialog procedure was given, kept in the dialog's user
// data. One function for all (not one per context type) keeps the module small.
void* TakeDialogMessage(const char* dialogName, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogLocalizeHook(dialog, message, wParam, 0, dialogName, lParam);
  // Messages that arrive before WM_INITDIALOG find the user data still 0, so the context is null
  // then; every procedure reads it only in WM_INITDIALOG or WM_COMMAND.
  if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  return reinterpret_cast<void*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Only casts the stored pointer; the Context type must match what the Run function passed for the
// same dialog.
template <typename Context>
Context* ContextOf(const char* dialogName, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return static_cast<Context*>(TakeDialogMessage(dialogName, dialog, message, wParam, lParam));
}

// ---- LICENSEDLG --------------------------------------------------------------

struct LicenseContext {
  const char* title;
  const char* text;
};

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const LicenseContext* context = ContextOf<LicenseContext>("LICENSEDLG", dialog, message, wParam, lParam);
  if (message == WM_INITDIALOG) {
    const ModuleArt& art = CurrentModuleArt();
    if (art.bitmap != nullptr)
      SendDlgItemMessageA(dialog, ID_LICENSE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(art.bitmap));
    if (art.icon != nullptr) SendMessageA(dialog, WM_SETICON, ICON_BIG, LPARAM(art.icon));
    // Lets the plain fallback text reach 64 KiB instead of the edit control's smaller default
    // limit.
    SendDlgItemMessageA(dialog, ID_LICENSE_TEXT, EM_LIMITTEXT, 65536, 0);
    // The title must not be null: an empty string is tested by its first byte.
    if (context->title[0] != 0) SetWindowTextA(dialog, context->title);
    // The formatted view over the text control, or the plain text in it.
    ShowLicenseTextView(dialog, context->text);
    SetForegroundWindow(dialog);
    SetFocus(GetDlgItem(dialog, ID_BUTTON_OK));
    // FALSE keeps the dialog manager from moving the focus away from OK.
    return FALSE;  // the focus is set
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

// ---- REPLACEFILEDLG ----------------------------------------------------------

struct ReplaceContext {
  const OverwriteQuestion* question;
  HICON icon;
};

// The dialog's result for each button from "&Yes" (108) to "&Cancel" (113).
constexpr unsigned char kReplaceResults[] = {1, 2, 4, 3, 6, 5};

INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ReplaceContext* context = ContextOf<ReplaceContext>("REPLACEFILEDLG", dialog, message, wParam, lParam);
  if (message == WM_INITDIALOG) {
    char name[kPathCapacity];
    // The question's name is copied because ToBackslashes rewrites the buffer in place.
    StrCopyTerminated(name, context->question->name, sizeof name);
    ToBackslashes(name);
    SetDlgItemTextA(dialog, ID_REPLACE_NAME, name);
    SHFILEINFOA info = {};
    // Both icon controls show the same icon; the handle is kept in the context so that it can be
    // destroyed when the dialog ends.
    if (SHGetFileInfoA(name, 0, &info, sizeof info, SHGFI_ICON | SHGFI_LARGEICON) != 0) {
      context->icon = info.hIcon;
      SendDlgItemMessageA(dialog, ID_REPLACE_OLD_ICON, STM_SETICON, WPARAM(info.hIcon), 0);
      SendDlgItemMessageA(dialog, ID_REPLACE_NEW_ICON, STM_SETICON, WPARAM(info.hIcon), 0);
    }
    OverwriteDetails details;
    DescribeOverwrite(*context->question, &details);
    SetDlgItemTextA(dialog, ID_REPLACE_OLD_SIZE, details.existingSize);
    SetDlgItemTextA(dialog, ID_REPLACE_OLD_DATE, details.existingDate);
    SetDlgItemTextA(dialog, ID_REPLACE_NEW_SIZE, details.archivedSize);
    SetDlgItemTextA(dialog, ID_REPLACE_NEW_DATE, details.archivedDate);
    SetForegroundWindow(dialog);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    unsigned id = LOWORD(wParam);
    // IDCANCEL (Escape or the close box) counts as Cancel, 5. Ids outside 108 to 113 give 0, and
    // those messages are left to the dialog manager.
    int result = id == IDCANCEL ? 5 : id >= ID_REPLACE_YES && id <= ID_REPLACE_CANCEL ? kReplaceResults[id - ID_REPLACE_YES] : 0;
    if (result != 0) {
      // Destroyed only on the way out, since both static controls show the same handle until then.
      if (context->icon != nullptr) DestroyIcon(context->icon);
      EndDialog(dialog, result);
      return TRUE;
    }
  }
  return FALSE;
}

// ---- RENAMEDLG and ASKNEXTVOL ------------------------------------------------

// Both edit a name: the context the dialogs share.
struct NameContext {
  const char* shown;
  char* name;
  size_t capacity;
};

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const NameContext* context = ContextOf<NameContext>("RENAMEDLG", dialog, message, wParam, lParam);
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, ID_RENAME_OLD, context->shown);
    SetDlgItemTextA(dialog, ID_RENAME_NEW, context->shown);
    SetForegroundWindow(dialog);
    // Typing replaces the new name at once.
    HWND field = GetDlgItem(dialog, ID_RENAME_NEW);
    SetFocus(field);
    // Selecting from 0 to -1 selects the whole field.
    SendMessageA(field, EM_SETSEL, 0, -1);
    return FALSE;  // the focus is set
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    // Writes at most capacity - 1 bytes and a terminator; the Run function refuses a capacity of
    // 0.
    if (LOWORD(wParam) == IDOK) GetDlgItemTextA(dialog, ID_RENAME_NEW, context->name, int(context->capacity));
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK NextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const NameContext* context = ContextOf<NameContext>("ASKNEXTVOL", dialog, message, wParam, lParam);
  if (message == WM_INITDIALOG) {
    // The field holds no more than the buffer can take, so reading it back at OK loses nothing.
    SendDlgItemMessageA(dialog, ID_NEXTVOL_NAME, EM_LIMITTEXT, WPARAM(context->capacity - 1), 0);
    SetDlgItemTextA(dialog, ID_NEXTVOL_NAME, context->name);
    SetForegroundWindow(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      GetDlgItemTextA(dialog, ID_NEXTVOL_NAME, context->name, int(context->capacity));
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    case ID_NEXTVOL_BROWSE: {
      char chosen[kPathCapacity];
      GetDlgItemTextA(dialog, ID_NEXTVOL_NAME, chosen, int(sizeof chosen));
      char filter[kPathCapacity];
      // Only the name part of the current text goes in as the filter, so the file chooser offers
      // files of the same name.
      StrCopyTerminated(filter, NamePart(chosen), sizeof filter);
      if (ChooseFile(dialog, LoadMessage(MSG_NEXT_VOLUME), chosen, sizeof chosen, false, filter)) {
        // The chosen path replaces the caller's name at once, even before OK, because it is the
        // same buffer.
        StrCopyTerminated(context->name, chosen, context->capacity);
        SetDlgItemTextA(dialog, ID_NEXTVOL_NAME, context->name);
      }
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

bool RunLicenseDialogBox(HINSTANCE instance, const char* title, const char* text) {
  LicenseContext context = {title, text};
  // The dialog has no owner, so it is a top-level window of its own.
  return DialogBoxParamA(instance, "LICENSEDLG", nullptr, LicenseDialogProc, LPARAM(&context)) == 1;
}

int RunReplaceDialogBox(HINSTANCE instance, HWND owner, const OverwriteQuestion& question) {
  ReplaceContext context = {&question, nullptr};
  INT_PTR result = DialogBoxParamA(instance, "REPLACEFILEDLG", owner, ReplaceDialogProc, LPARAM(&context));
  // DialogBoxParamA gives -1 when the dialog cannot be created; that result, like any other below
  // 1, becomes 0.
  return result > 0 ? int(result) : 0;
}

bool RunRenameDialogBox(HINSTANCE instance, HWND owner, const char* name, char* newName, size_t capacity) {
  if (capacity == 0) return false;
  NameContext context = {name, newName, capacity};
  return DialogBoxParamA(instance, "RENAMEDLG", owner, RenameDialogProc, LPARAM(&context)) == 1;
}

bool RunNextVolumeDialogBox(HINSTANCE instance, HWND owner, char* name, size_t capacity) {
  if (capacity == 0) return false;
  // The same buffer is passed as both the shown name and the edited name, so the dialog edits the
  // caller's text in place.
  NameContext context = {name, name, capacity};
  return DialogBoxParamA(instance, "ASKNEXTVOL", owner, NextVolumeDialogProc, LPARAM(&context)) == 1;
}
