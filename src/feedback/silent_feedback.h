#pragma once
// The silent host of the user feedback: it shows nothing and gives the safe
// answers (Ok, No or Cancel to a message box, no password dialog, an existing
// file is replaced, no next volume). The process has it until a front end
// installs its own; every host derives from it and overrides only what it uses.
// Kept out of user_feedback.h, so that the code that merely calls the interface
// does not see these bodies (the compiler would guess at them at every call).
#include "feedback/user_feedback.h"

class SilentFeedback : public UserFeedback {
 public:
  void AddLogLine(bool isError, const char* text) override {}
  void SetProgressPercent(int percent) override {}
  void PumpMessages() override {}
  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override {
    return kind == MessageBoxKind::ExclamationOk   ? MessageBoxResult::Ok
           : kind == MessageBoxKind::QuestionYesNo ? MessageBoxResult::No
                                                   : MessageBoxResult::Cancel;
  }
  PasswordDialogResult RunPasswordDialog(PasswordKind kind, const char* name, char* typed, size_t capacity) override {
    return PasswordDialogResult::NotShown;
  }
  char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) override { return 'Y'; }
  bool AskNextVolume(char* volumeName, size_t capacity) override { return false; }
};
