#pragma once
// A user interface for tests: records log lines, progress and message boxes,
// shows nothing, and answers the questions as the test sets them up. Installed
// for the life of the object; the silent default comes back afterwards.
#include <string>
#include <vector>

#include "ui/ui_host.h"

class RecordingUi final : public UiHost {
 public:
  struct LogLine {
    bool isError;
    std::string text;
  };

  RecordingUi();
  ~RecordingUi() override;

  std::vector<LogLine> log;
  std::vector<int> progress;
  std::vector<std::string> messageBoxes;
  std::string password;  // answer to AskPassword; empty: the user cancels
  int passwordQuestions = 0;

  // The error lines only, in order.
  std::vector<std::string> Errors() const;

  int RunStartDialog(StartDialogHandlers& handlers) override { return 0; }
  void EndStartDialog(int result) override {}
  bool HasStartDialog() override { return false; }
  void ShowStartDialog() override {}
  void SetDialogTitle(const char* text) override {}
  void SetControlText(int controlId, const char* text) override {}
  void GetControlText(int controlId, char* buffer, size_t capacity) override;
  void EnableControl(int controlId, bool enable) override {}
  void ShowHtmlText(const char* html) override {}
  void AddLogLine(bool isError, const char* text) override { log.push_back({isError, text}); }
  void SetProgressPercent(int percent) override { progress.push_back(percent); }
  void PumpOneMessage() override {}
  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override;
  bool AskPassword(PasswordKind kind, const char* name, char* out, size_t capacity) override;
  char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) override { return 'Y'; }
  bool AskNextVolume(char* volumeName, size_t capacity) override { return false; }
  bool BrowseForFolder(char* path, size_t capacity) override { return false; }
  bool RunLicenseDialog(const char* title, const char* text) override { return true; }
};
