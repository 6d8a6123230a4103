/* Prints the text of a window and of each of its child controls, one line
 * each, as UTF-8: the tests read what a dialog shows with it.
 *   window_text.exe TITLE
 * Waits up to 10 s for a top-level window titled TITLE; exits 1 when none
 * appears. Lines: "<class> <id>: <text>", the window itself first with id 0;
 * after a combo box, one "<class> <id> item: <text>" line per list item; a
 * window laid out right to left adds the line "layout: right-to-left" after its
 * own.
 * Built by the Wine tests with x86_64-w64-mingw32-gcc. */
#include <windows.h>
#include <stdio.h>

static void PrintText(HWND window, int id) {
  static WCHAR text[65536];
  static char utf8[4 * 65536];
  WCHAR className[64];
  DWORD_PTR length = 0;
  text[0] = 0;
  /* WM_GETTEXT reaches controls of another process; GetWindowText would not. */
  SendMessageTimeoutW(window, WM_GETTEXT, 65536, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &length);
  text[65535] = 0;
  GetClassNameW(window, className, 64);
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
  char classUtf8[256];
  WideCharToMultiByte(CP_UTF8, 0, className, -1, classUtf8, sizeof classUtf8, NULL, NULL);
  printf("%s %d: %s\n", classUtf8, id, utf8);
}

static void PrintItems(HWND combo, int id) {
  static WCHAR item[4096];
  static char utf8[4 * 4096];
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; i++) {
    if (SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= 4096) continue;
    item[0] = 0;
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
    WideCharToMultiByte(CP_UTF8, 0, item, -1, utf8, sizeof utf8, NULL, NULL);
    printf("ComboBox %d item: %s\n", id, utf8);
  }
}

static BOOL CALLBACK PrintChild(HWND child, LPARAM unused) {
  WCHAR className[64];
  PrintText(child, GetDlgCtrlID(child));
  GetClassNameW(child, className, 64);
  if (lstrcmpiW(className, L"ComboBox") == 0) PrintItems(child, GetDlgCtrlID(child));
  return TRUE;
}

int wmain(int argc, WCHAR** argv) {
  if (argc < 2) return 2;
  HWND window = NULL;
  for (int i = 0; i < 100 && window == NULL; i++) {
    window = FindWindowW(NULL, argv[1]);
    if (window == NULL) Sleep(100);
  }
  if (window == NULL) return 1;
  PrintText(window, 0);
  if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) printf("layout: right-to-left\n");
  EnumChildWindows(window, PrintChild, 0);
  fflush(stdout);
  return 0;
}
