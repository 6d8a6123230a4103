/*
 * Registers the object as the UI host for its lifetime and records the calls it receives in public
 * vectors. The destructor clears the host pointer.
 */
#include "helpers/recording_ui.h"

#include <cstring>

RecordingUi::RecordingUi() { SetUiHost(this); }

RecordingUi::~RecordingUi() { SetUiHost(nullptr); }

std::vector<std::string> RecordingUi::Errors() const {
  std::vector<std::string> errors;
  for (const LogLine& line : log)
    if (line.isError) errors.push_back(line.text);
  return errors;
}

void RecordingUi::GetControlText(int controlId, char* buffer, size_t capacity) {
  // Leaves an empty string, so callers reading any control get nothing.
  if (capacity > 0) buffer[0] = 0;
}

MessageBoxResult RecordingUi::ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) {
  messageBoxes.push_back(text);
  // Answers Ok for an exclamation box, No for a yes/no question, and Cancel for every other kind.
  return kind == MessageBoxKind::ExclamationOk ? MessageBoxResult::Ok
         : kind == MessageBoxKind::QuestionYesNo ? MessageBoxResult::No
                                                 : MessageBoxResult::Cancel;
}

bool RecordingUi::AskPassword(PasswordKind kind, const char* name, char* out, size_t capacity) {
  passwordQuestions++;
  if (capacity == 0) return false;
  // Copies at most capacity − 1 bytes and always terminates the string. An empty password or a
  // capacity of 0 returns false, and both still count the question.
  std::strncpy(out, password.c_str(), capacity - 1);
  out[capacity - 1] = 0;
  return out[0] != 0;
}
