#pragma once
// A user interface for tests: records every log line, the progress and the
// message boxes, answers the password and
// next-volume questions from a script, and echoes error lines to stderr so that
// death tests can match the message that preceded the exit. Installs itself on
// construction and puts the silent interface back on destruction.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "ui/ui_host.h"

class RecordingUiHost : public UiHost {
 public:
  RecordingUiHost() { SetUiHost(this); }
  ~RecordingUiHost() override { SetUiHost(nullptr); }

  std::vector<std::string> lines;        // every log line, in order
  std::vector<std::string> errorLines;   // the error lines among them
  std::deque<std::string> passwords;     // typed into the password dialog; none left: Cancel
  std::deque<std::string> nextVolumes;   // answers to AskNextVolume; none left: cancelled
  int passwordQuestions = 0;
  int volumeQuestions = 0;
  std::vector<std::string> askedVolumeNames;
  std::vector<int> progress;                // every percent the progress bar was set to
  std::vector<std::string> messageBoxes;    // the texts of the message boxes shown

  void ClearLog() {
    lines.clear();
    errorLines.clear();
  }

  int RunStartDialog(StartDialogHandlers&) override { return 0; }
  void EndStartDialog(int) override {}
  bool HasStartDialog() override { return false; }
  void ShowStartDialog() override {}
  void SetDialogTitle(const char*) override {}
  void SetControlText(int, const char*) override {}
  void GetControlText(int, char* buffer, size_t capacity) override {
    if (capacity > 0) buffer[0] = 0;
  }
  void EnableControl(int, bool) override {}
  void ShowHtmlText(const char*) override {}
  void AddLogLine(bool isError, const char* text) override {
    lines.push_back(text);
    if (isError) {
      errorLines.push_back(text);
      std::fprintf(stderr, "%s\n", text);
    }
  }
  void SetProgressPercent(int percent) override { progress.push_back(percent); }
  void PumpOneMessage() override {}
  MessageBoxResult ShowMessageBox(const char* text, const char*, MessageBoxKind) override {
    messageBoxes.push_back(text);
    return MessageBoxResult::Cancel;
  }
  PasswordDialogResult RunPasswordDialog(PasswordKind, const char*, char* typed, size_t capacity) override;
  char AskOverwrite(const OverwriteQuestion&, char*, size_t) override { return 'N'; }
  bool AskNextVolume(char* volumeName, size_t capacity) override;
  bool BrowseForFolder(char*, size_t) override { return false; }
  bool RunLicenseDialog(const char*, const char*) override { return false; }
};
