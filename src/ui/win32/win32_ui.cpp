#include "ui/win32/win32_ui.h"

#include "support/strings.h"
#include "ui/messages.h"
#include "ui/resource_ids.h"
#include "ui/ui_host.h"
#include "ui/win32/folder_browser.h"
#include "ui/win32/message_box.h"
#include "ui/win32/module_art.h"
#include "ui/win32/password_dialog.h"
#include "ui/win32/start_dialog.h"

namespace {

// The dialog front end. The password is asked with its dialog; the other
// questions of a run (overwrite, next volume, license) answer the safe way (no,
// cancel) until their dialogs exist.
class Win32UiHost final : public UiHost {
 public:
  void SetInstance(HINSTANCE instance) { instance_ = instance; }

  int RunStartDialog(StartDialogHandlers& handlers) override {
    ModuleArt art;
    art.Load(instance_);
    SetCurrentModuleArt(&art);
    int result = RunStartDialogBox(instance_, handlers, art);
    SetCurrentModuleArt(nullptr);
    art.Release();
    return result;
  }
  void EndStartDialog(int result) override {
    if (HWND dialog = StartDialogWindow()) EndDialog(dialog, result);
  }
  bool HasStartDialog() override { return StartDialogWindow() != nullptr; }
  void ShowStartDialog() override {
    if (HWND dialog = StartDialogWindow()) ShowWindow(dialog, SW_SHOWNORMAL);
  }
  void PostCommand(int controlId) override {
    if (HWND dialog = StartDialogWindow()) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED), 0);
  }
  void SetDialogTitle(const char* text) override {
    if (HWND dialog = StartDialogWindow()) SetWindowTextA(dialog, text);
  }
  void SetControlText(int controlId, const char* text) override {
    if (HWND dialog = StartDialogWindow()) SetDlgItemTextA(dialog, controlId, text);
  }
  void GetControlText(int controlId, char* buffer, size_t capacity) override {
    if (capacity == 0) return;
    buffer[0] = 0;
    if (HWND dialog = StartDialogWindow()) GetDlgItemTextA(dialog, controlId, buffer, int(capacity));
  }
  void EnableControl(int controlId, bool enable) override {
    if (HWND dialog = StartDialogWindow()) EnableWindow(GetDlgItem(dialog, controlId), enable);
  }
  void ShowHtmlText(const char* html) override { ShowStartTextPlain(html); }
  void AddDestinationChoice(const char* folder) override {
    if (HWND dialog = StartDialogWindow())
      SendDlgItemMessageA(dialog, ID_START_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder));
  }

  void AddLogLine(bool isError, const char* text) override { AppendLogLine(isError, text); }
  void SetProgressPercent(int percent) override { SetStartProgress(percent); }
  void PumpOneMessage() override {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  void WaitForMessage() override { MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE); }

  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override {
    return ShowModuleMessageBox(StartDialogWindow(), text, caption, kind);
  }
  // Owned by the start dialog; the question for the archive headers has no
  // owner while the start dialog is not visible (silent mode 1).
  PasswordDialogResult RunPasswordDialog(PasswordKind kind, const char* name, char* typed, size_t capacity) override {
    HWND owner = StartDialogWindow();
    if (kind == PasswordKind::ArchiveHeaders && owner != nullptr && !IsWindowVisible(owner)) owner = nullptr;
    return RunPasswordDialogBox(instance_, owner, name, typed, capacity);
  }
  // Until the overwrite dialog exists, an existing file is kept, and the log says so.
  char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) override {
    LogMessage(LoadMessage(MSG_SKIPPING), question.name);
    return 'N';
  }
  bool AskNextVolume(char* volumeName, size_t capacity) override { return false; }
  bool BrowseForFolder(char* path, size_t capacity) override {
    return BrowseForFolderPath(StartDialogWindow(), LoadMessage(MSG_SELECT_DESTINATION), path, capacity);
  }
  bool RunLicenseDialog(const char* title, const char* text) override { return false; }

 private:
  HINSTANCE instance_ = nullptr;
};

Win32UiHost win32Host;

}  // namespace

void InstallWin32Ui(HINSTANCE instance) {
  win32Host.SetInstance(instance);
  SetUiHost(&win32Host);
}
