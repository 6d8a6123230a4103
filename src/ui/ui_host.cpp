/*
 * Gives every caller of Ui() a usable host. Until SetUiHost installs a front end's host, a silent
 * host receives every call. It shows nothing and answers each question with the reply that
 * declines or goes no further. Passing null to SetUiHost puts the silent host back.
 */
#include "ui/ui_host.h"

namespace {

// Shows nothing and answers every question with "no": what a run without any
// front end (or before one is installed) gets.
class SilentUiHost final : public UiHost {
 public:
  int RunStartDialog(StartDialogHandlers& handlers) override { return 0; }
  void EndStartDialog(int result) override {}
  bool HasStartDialog() override { return false; }
  void ShowStartDialog() override {}
  void SetDialogTitle(const char* text) override {}
  void SetControlText(int controlId, const char* text) override {}
  void GetControlText(int controlId, char* buffer, size_t capacity) override {
    // Callers reading the control still get an empty, terminated string, not whatever the buffer
    // held before. A capacity of zero leaves the buffer untouched.
    if (capacity > 0) buffer[0] = 0;
  }
  void EnableControl(int controlId, bool enable) override {}
  void ShowHtmlText(const char* html) override {}
  void AddLogLine(bool isError, const char* text) override {}
  void SetProgressPercent(int percent) override {}
  void PumpOneMessage() override {}
  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override {
    // Each kind gets its declining answer: Ok for the box that only offers OK, No for yes/no, and
    // Cancel for retry/cancel.
    return kind == MessageBoxKind::ExclamationOk ? MessageBoxResult::Ok
           : kind == MessageBoxKind::QuestionYesNo ? MessageBoxResult::No
                                                   : MessageBoxResult::Cancel;
  }
  PasswordDialogResult RunPasswordDialog(PasswordKind kind, const char* name, char* typed, size_t capacity) override {
    return PasswordDialogResult::NotShown;
  }
  // 'N' skips the existing file, so nothing on disk is replaced without a front end.
  char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) override { return 'N'; }
  bool AskNextVolume(char* volumeName, size_t capacity) override { return false; }
  bool BrowseForFolder(char* path, size_t capacity) override { return false; }
  bool RunLicenseDialog(const char* title, const char* text) override { return false; }
};

SilentUiHost silentHost;
UiHost* currentHost = &silentHost;

}  // namespace

UiHost& Ui() { return *currentHost; }

// Ui() dereferences currentHost without checking, so null is never stored.
void SetUiHost(UiHost* host) { currentHost = host != nullptr ? host : &silentHost; }
