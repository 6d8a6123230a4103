#pragma once
// The user feedback for tests: records every log line, the progress and the
// message boxes, answers the password, overwrite and next-volume questions from
// a script, and echoes error lines to stderr so that death tests can match the
// message that preceded the exit. Installs itself on construction and puts the
// silent feedback back on destruction.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "feedback/silent_feedback.h"

class RecordingUiHost : public SilentFeedback {
 public:
  RecordingUiHost() { SetFeedback(this); }
  ~RecordingUiHost() { SetFeedback(nullptr); }

  std::vector<std::string> lines;        // every log line, in order
  std::vector<std::string> errorLines;   // the error lines among them
  std::deque<std::string> passwords;     // typed into the password dialog; none left: Cancel
  std::deque<std::string> nextVolumes;   // answers to AskNextVolume; none left: cancelled
  int passwordQuestions = 0;
  int volumeQuestions = 0;
  std::vector<std::string> askedVolumeNames;
  std::vector<int> progress;                // every percent the progress bar was set to
  std::vector<std::string> messageBoxes;    // the texts of the message boxes shown
  char overwriteAnswer = 'Y';               // the answer to every overwrite question
  std::string renameTo;                     // the name typed with the answer 'R'
  std::vector<std::string> overwriteNames;  // the names the overwrite question was asked for

  void ClearLog() {
    lines.clear();
    errorLines.clear();
  }

  void AddLogLine(bool isError, const char* text) override {
    lines.push_back(text);
    if (isError) {
      errorLines.push_back(text);
      std::fprintf(stderr, "%s\n", text);
    }
  }
  void SetProgressPercent(int percent) override { progress.push_back(percent); }
  MessageBoxResult ShowMessageBox(const char* text, const char*, MessageBoxKind) override {
    messageBoxes.push_back(text);
    return MessageBoxResult::Cancel;
  }
  PasswordDialogResult RunPasswordDialog(PasswordKind, const char*, char* typed, size_t capacity) override;
  char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) override;
  bool AskNextVolume(char* volumeName, size_t capacity) override;
};
