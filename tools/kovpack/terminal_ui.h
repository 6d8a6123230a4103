#pragma once
// The module's questions and messages on a terminal, while kovpack reads an
// archive with the module's code: messages go to standard error, a password is
// typed without echo, a missing volume is reported.
#include <optional>
#include <string>

#include "feedback/silent_feedback.h"

namespace kovpack {

class TerminalUiHost : public SilentFeedback {
 public:
  TerminalUiHost();  // installs itself
  ~TerminalUiHost();

  void AddLogLine(bool isError, const char* text) override;
  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override;
  // No answer (end of input, Ctrl+C) counts as a question that could not be put,
  // not as a cancel: kovpack then reports the entry and goes on with the others.
  PasswordDialogResult RunPasswordDialog(PasswordKind kind, const char* name, char* typed, size_t capacity) override;
  bool AskNextVolume(char* volumeName, size_t capacity) override;
};

}  // namespace kovpack
