#include "ui/console/console_ui.h"

#include <cstdio>

#include "platform/platform.h"
#include "support/strings.h"
#include "ui/ui_host.h"

namespace {

class ConsoleUiHost final : public UiHost {
 public:
  int RunStartDialog(StartDialogHandlers& handlers) override {
    handlers.OnInitialize();
    return result_;
  }
  void EndStartDialog(int result) override { result_ = result; }
  bool HasStartDialog() override { return false; }
  void ShowStartDialog() override {}
  void SetDialogTitle(const char* text) override {}
  void SetControlText(int controlId, const char* text) override {}
  void GetControlText(int controlId, char* buffer, size_t capacity) override {
    if (capacity > 0) buffer[0] = 0;
  }
  void EnableControl(int controlId, bool enable) override {}
  void ShowHtmlText(const char* html) override {}
  void AddLogLine(bool isError, const char* text) override {
    std::fprintf(isError ? stderr : stdout, "%s\n", text);
  }
  void SetProgressPercent(int percent) override {}
  void PumpOneMessage() override {}
  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return kind == MessageBoxKind::ExclamationOk ? MessageBoxResult::Ok
           : kind == MessageBoxKind::QuestionYesNo ? MessageBoxResult::No
                                                   : MessageBoxResult::Cancel;
  }
  // The terminal form of the password dialog: the name, then a line typed
  // without echo. The end of the input or Ctrl+C is the dialog's Cancel.
  bool AskPassword(PasswordKind kind, const char* name, char* password, size_t capacity) override {
    char prompt[1024];
    FormatString(prompt, sizeof(prompt), "Enter password for the encrypted file:\n%s\n", name != nullptr ? name : "");
    return platform::ReadSecretLine(prompt, password, capacity) && password[0] != 0;
  }
  char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) override { return 'Y'; }
  bool AskNextVolume(char* volumeName, size_t capacity) override { return false; }
  bool BrowseForFolder(char* path, size_t capacity) override { return false; }
  bool RunLicenseDialog(const char* title, const char* text) override { return false; }

 private:
  int result_ = 0;
};

ConsoleUiHost consoleHost;

}  // namespace

void InstallConsoleUi() { SetUiHost(&consoleHost); }
