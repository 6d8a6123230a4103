#include "ui/win32/win32_ui.h"

#include "feedback/messages.h"
#include "feedback/silent_feedback.h"
#include "installer/overwrite_question.h"
#include "installer/silent_installer_ui.h"
#include "support/strings.h"
#include "ui/win32/folder_browser.h"
#include "ui/win32/message_box.h"
#include "ui/win32/module_art.h"
#include "ui/win32/password_dialog.h"
#include "ui/win32/question_dialogs.h"
#include "ui/win32/start_dialog.h"
#include "ui/win32/text_views.h"

namespace {

HINSTANCE moduleInstance = nullptr;
constexpr int kMessagesPerPump = 64;

// The dialog front end, as two objects that share nothing but the module's
// instance (one object with both bases would need a thunk for every call
// through its second base). Every question of a run has its dialog: the
// license (no owner), the password, the overwrite question with its rename
// dialog and the next volume (owned by the start dialog).

int AskReplace(const OverwriteQuestion& question) {
  return RunReplaceDialogBox(moduleInstance, StartDialogWindow(), question);
}
bool AskRename(const char* name, char* newName, size_t capacity) {
  return RunRenameDialogBox(moduleInstance, StartDialogWindow(), name, newName, capacity);
}

// The start dialog, the folder browser and the message loop's waiting.
class Win32InstallerUi final : public SilentInstallerUi {
 public:
  int RunStartDialog(StartDialogHandlers& handlers) override {
    ModuleArt art;
    art.Load(moduleInstance);
    SetCurrentModuleArt(&art);
    int result = RunStartDialogBox(moduleInstance, handlers, art);
    SetCurrentModuleArt(nullptr);
    art.Release();
    return result;
  }
  void EndStartDialog(int result) override {
    if (HWND dialog = StartDialogWindow()) EndDialog(dialog, result);
  }
  bool HasStartDialog() override { return StartDialogWindow() != nullptr; }
  void ShowStartDialog() override {
    ShowPendingLogLines();
    if (HWND dialog = StartDialogWindow()) ShowWindow(dialog, SW_SHOWNORMAL);
  }
  bool HideStartDialog() override {
    HWND dialog = StartDialogWindow();
    if (dialog == nullptr || !IsWindowVisible(dialog)) return false;
    ShowWindow(dialog, SW_HIDE);
    return true;
  }
  void PressButton(StartDialogPart button) override {
    if (HWND dialog = StartDialogWindow())
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(StartDialogControlId(button), BN_CLICKED), 0);
  }
  // The title is the dialog window's own text.
  void SetPartText(StartDialogPart part, const char* text) override {
    ShowPendingLogLines();  // a text set after them must not overtake them
    HWND window = StartDialogPartWindow(part);
    if (window != nullptr) SetWindowTextA(window, text);
  }
  void GetPartText(StartDialogPart part, char* buffer, size_t capacity) override {
    if (capacity == 0) return;
    buffer[0] = 0;
    HWND window = StartDialogPartWindow(part);
    if (window != nullptr) GetWindowTextA(window, buffer, int(capacity));
  }
  // The flow enables and disables parts when a stage begins or ends: the log is
  // brought up to date there.
  void EnablePart(StartDialogPart part, bool enable) override {
    ShowPendingLogLines();
    HWND window = StartDialogPartWindow(part);
    if (window != nullptr) EnableWindow(window, enable);
  }
  void ShowHtmlText(const char* html) override {
    if (HWND dialog = StartDialogWindow()) ShowStartTextView(dialog, html);
  }
  void ReleaseTextViews() override { DestroyTextViews(); }
  void AddDestinationChoice(const char* folder) override {
    if (HWND field = StartDialogPartWindow(StartDialogPart::Destination))
      SendMessageA(field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder));
  }
  void WaitForMessage() override { MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE); }
  bool BrowseForFolder(char* path, size_t capacity) override {
    return BrowseForFolderPath(StartDialogWindow(), LoadMessage(MSG_SELECT_DESTINATION), path, capacity);
  }
  bool RunLicenseDialog(const char* title, const char* text) override {
    return RunLicenseDialogBox(moduleInstance, title, text);
  }
};

// The log, the progress bar, the message pump and the questions of a run.
class Win32Feedback final : public SilentFeedback {
 public:
  void AddLogLine(bool isError, const char* text) override {
    if (!LogStarted()) DestroyStartTextView();  // the start text gives way to the log
    AppendLogLine(isError, text);
  }
  void SetProgressPercent(int percent) override { SetStartProgress(percent); }
  // Every message waiting is handled (up to a bound, as repaints can come back
  // at once), so that a pump every few tens of milliseconds keeps the dialog
  // as lively as its own message loop would. Each look at the queue is a round
  // trip to the window server: without a visible window (silent mode 1) there
  // is nothing to handle and nothing is asked.
  void PumpMessages() override {
    ShowPendingLogLines();
    HWND dialog = StartDialogWindow();
    if (dialog == nullptr || !IsWindowVisible(dialog)) return;
    MSG message;
    for (int handled = 0; handled < kMessagesPerPump && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); handled++) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override {
    ShowPendingLogLines();
    return ShowModuleMessageBox(StartDialogWindow(), text, caption, kind);
  }
  // Owned by the start dialog; the question for the archive headers has no
  // owner while the start dialog is not visible (silent mode 1).
  PasswordDialogResult RunPasswordDialog(PasswordKind kind, const char* name, char* typed, size_t capacity) override {
    ShowPendingLogLines();
    HWND owner = StartDialogWindow();
    if (kind == PasswordKind::ArchiveHeaders && owner != nullptr && !IsWindowVisible(owner)) owner = nullptr;
    return RunPasswordDialogBox(moduleInstance, owner, name, typed, capacity);
  }
  char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) override {
    return AnswerOverwrite(question, newName, capacity, AskReplace, AskRename);
  }
  bool AskNextVolume(char* volumeName, size_t capacity) override {
    return RunNextVolumeDialogBox(moduleInstance, StartDialogWindow(), volumeName, capacity);
  }
};

// Stateless, so constants, like the silent hosts (feedback/user_feedback.cpp).
const Win32InstallerUi installerUi{};
const Win32Feedback feedback{};

}  // namespace

void InstallWin32Ui(HINSTANCE instance) {
  moduleInstance = instance;
  SetFeedback(const_cast<Win32Feedback*>(&feedback));
  SetInstallerUi(const_cast<Win32InstallerUi*>(&installerUi));
}
