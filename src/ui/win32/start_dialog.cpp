#include "ui/win32/start_dialog.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlwapi.h>

#include <cstring>

#include "feedback/messages.h"
#include "ui/win32/dialog_localization.h"
#include "ui/win32/resource_ids.h"

namespace {

constexpr COLORREF kErrorColor = RGB(160, 0, 0);
constexpr LPARAM kLogTextLimit = 4194304;
constexpr WPARAM kEndOfLog = 100000000;  // beyond any text

struct StartDialogContext {
  StartDialogHandlers* handlers;
  const ModuleArt* art;
};

HWND startWindow = nullptr;
StartDialogContext* startContext = nullptr;
// The log and the progress bar, looked up once when the dialog starts: asking
// the dialog for a control by its id walks its children through the window
// server.
HWND logWindow = nullptr;
HWND progressWindow = nullptr;
int shownPercent = 0;  // a new progress bar stands at 0

// Plain log lines wait here and go into the control together, when the front
// end next gets control (at most kPumpIntervalMs later while work runs, or before
// anything else is shown): every insertion into the control costs several
// messages and a repaint, which under a busy window server would otherwise be
// the price of each file. Error lines go in at once, after the lines before them.
constexpr size_t kPendingLogCapacity = 16384;
char pendingLog[kPendingLogCapacity];
size_t pendingLogLength = 0;
// Whether the log shows lines, or still the start text the first line replaces.
bool logShowsLines = false;

HWND LogWindow() { return logWindow; }

// The dialog manager selects the whole text of an edit control that receives
// the focus from it (after a message box, for instance), which would paint the
// log in selection colours. The log asks it not to.
WNDPROC originalLogProc = nullptr;

LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CallWindowProcA(originalLogProc, window, message, wParam, lParam);
  if (message == WM_GETDLGCODE) result &= ~LRESULT(DLGC_HASSETSEL);
  return result;
}

void KeepLogSelection(HWND log) {
  originalLogProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(log, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LogWindowProc)));
}

// Replaces the placeholder edit control by a read-only rich-edit control with
// the same id, place and z-order, one pixel larger each way. When no rich-edit
// control can be made, the placeholder stays as the log.
void ReplaceLogPlaceholder(HWND dialog) {
  HWND placeholder = GetDlgItem(dialog, ID_START_LOG);
  if (placeholder == nullptr) return;
  RECT r;
  GetWindowRect(placeholder, &r);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
  DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE |
                ES_AUTOVSCROLL;
  HWND richEdit = CreateWindowExA(0, "RichEdit", "", style, r.left, r.top, r.right - r.left + 1,
                                  r.bottom - r.top + 1, dialog, reinterpret_cast<HMENU>(INT_PTR(ID_START_LOG)),
                                  reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), nullptr);
  if (richEdit == nullptr) return;
  SetWindowPos(richEdit, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(placeholder);
  SendMessageA(richEdit, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
  SendMessageA(richEdit, EM_EXLIMITTEXT, 0, kLogTextLimit);
}

// File-name completion in the destination field, where the system offers it:
// NT-family systems from version 5 on, with "shlwapi.dll" already loaded (it is
// not loaded for this).
void EnableNameCompletion(HWND dialog) {
  DWORD version = GetVersion();
  if ((version & 0x80000000u) != 0 || LOBYTE(LOWORD(version)) < 5) return;
  using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
  static bool lookedUp = false;
  static AutoComplete autoComplete = nullptr;
  if (!lookedUp) {
    lookedUp = true;
    if (HMODULE shlwapi = GetModuleHandleW(L"shlwapi.dll"))
      autoComplete = reinterpret_cast<AutoComplete>(reinterpret_cast<void*>(GetProcAddress(shlwapi, "SHAutoComplete")));
  }
  if (autoComplete == nullptr) return;
  HWND field = GetDlgItem(dialog, ID_START_DESTINATION);
  char className[16];
  if (GetClassNameA(field, className, sizeof className) == 0 || lstrcmpiA(className, "EDIT") != 0)
    field = FindWindowExA(field, nullptr, "EDIT", nullptr);  // the edit field inside the combo box
  if (field != nullptr) autoComplete(field, SHACF_FILESYS_ONLY);
}

void PrepareControls(HWND dialog, const ModuleArt& art) {
  if (art.icon != nullptr) SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(art.icon));
  if (art.bitmap != nullptr)
    SendDlgItemMessageA(dialog, ID_START_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(art.bitmap));
  ReplaceLogPlaceholder(dialog);
  if (HWND log = GetDlgItem(dialog, ID_START_LOG)) KeepLogSelection(log);
  EnableNameCompletion(dialog);
}

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogLocalizeHook(dialog, message, wParam, 0, "STARTDLG", lParam);
  switch (message) {
    case WM_INITDIALOG:
      startContext = reinterpret_cast<StartDialogContext*>(lParam);
      startWindow = dialog;
      PrepareControls(dialog, *startContext->art);
      logWindow = GetDlgItem(dialog, ID_START_LOG);
      progressWindow = GetDlgItem(dialog, ID_START_PROGRESS);
      shownPercent = 0;
      pendingLogLength = 0;
      logShowsLines = false;
      startContext->handlers->OnInitialize();
      return TRUE;
    case WM_COMMAND:
      if (startContext == nullptr) return FALSE;
      switch (LOWORD(wParam)) {
        case ID_BUTTON_OK:
          startContext->handlers->OnInstall();
          return TRUE;
        case ID_BUTTON_CANCEL:
          startContext->handlers->OnCancel();
          return TRUE;
        case ID_START_BROWSE:
          startContext->handlers->OnBrowse();
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

int RunStartDialogBox(HINSTANCE instance, StartDialogHandlers& handlers, const ModuleArt& art) {
  StartDialogContext context = {&handlers, &art};
  INT_PTR result = DialogBoxParamA(instance, "STARTDLG", nullptr, StartDialogProc, reinterpret_cast<LPARAM>(&context));
  startWindow = nullptr;  // from here on message boxes have no owner
  startContext = nullptr;
  logWindow = nullptr;
  progressWindow = nullptr;
  pendingLogLength = 0;
  return result == -1 ? 0 : int(result);
}

HWND StartDialogWindow() { return startWindow; }

int StartDialogControlId(StartDialogPart part) {
  switch (part) {
    case StartDialogPart::Destination:
      return ID_START_DESTINATION;
    case StartDialogPart::Browse:
      return ID_START_BROWSE;
    case StartDialogPart::Log:
      return ID_START_LOG;
    case StartDialogPart::InstallButton:
      return ID_BUTTON_OK;
    case StartDialogPart::CancelButton:
      return ID_BUTTON_CANCEL;
    case StartDialogPart::Title:
      break;
  }
  return 0;
}

HWND StartDialogPartWindow(StartDialogPart part) {
  if (startWindow == nullptr) return nullptr;
  if (part == StartDialogPart::Title) return startWindow;
  return GetDlgItem(startWindow, StartDialogControlId(part));
}

namespace {

// Inserts text at the end of the log, bold dark red for an error line, and
// replaces the start text first if it is still there.
void InsertIntoLog(HWND log, bool isError, const char* text) {
  if (!logShowsLines) {
    ShowWindow(log, SW_SHOW);
    SetWindowTextA(log, "");
    logShowsLines = true;
  }
  SendMessageA(log, EM_SETSEL, kEndOfLog, kEndOfLog);
  CHARFORMATA format = {};
  format.cbSize = sizeof format;
  SendMessageA(log, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  if (isError) {
    format.dwMask = CFM_BOLD | CFM_COLOR;
    format.dwEffects = (format.dwEffects | CFE_BOLD) & ~CFE_AUTOCOLOR;
    format.crTextColor = kErrorColor;
  } else {
    format.dwMask = CFM_BOLD;
  }
  SendMessageA(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  if (isError) {
    SendMessageA(log, EM_SETSEL, kEndOfLog, kEndOfLog);
    format.dwMask = CFM_BOLD | CFM_COLOR;
    format.dwEffects = CFE_AUTOCOLOR;
    SendMessageA(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
  }
}

}  // namespace

void ShowPendingLogLines() {
  if (pendingLogLength == 0) return;
  pendingLog[pendingLogLength] = 0;
  pendingLogLength = 0;
  if (HWND log = LogWindow()) InsertIntoLog(log, false, pendingLog);
}

void AppendLogLine(bool isError, const char* text) {
  HWND log = LogWindow();
  if (log == nullptr) return;
  if (isError) {
    ShowPendingLogLines();
    InsertIntoLog(log, true, text);
    return;
  }
  size_t length = std::strlen(text);
  // The line, its line end and the terminator must fit; a line longer than the
  // whole buffer goes in alone.
  if (pendingLogLength + length + 3 > kPendingLogCapacity) ShowPendingLogLines();
  if (length + 3 > kPendingLogCapacity) {
    InsertIntoLog(log, false, text);
    InsertIntoLog(log, false, "\r\n");
    return;
  }
  std::memcpy(pendingLog + pendingLogLength, text, length);
  std::memcpy(pendingLog + pendingLogLength + length, "\r\n", 2);
  pendingLogLength += length + 2;
}

void SetStartProgress(int percent) {
  // The position is set only when it changes: a repaint of the bar each time.
  if (progressWindow == nullptr || percent == shownPercent) return;
  shownPercent = percent;
  SendMessageA(progressWindow, PBM_SETPOS, WPARAM(percent), 0);
}
