/*
 * Implements the scripted answers of RecordingUiHost. The password and next-volume questions each
 * take the next queued string, count or record the question, and report failure when the queue is
 * empty.
 */
#include "helpers/recording_ui_host.h"

#include <cstring>

namespace {

bool Answer(std::deque<std::string>& answers, char* out, size_t capacity) {
  if (answers.empty() || capacity == 0) return false;
  std::string answer = answers.front();
  answers.pop_front();
  // A long answer is cut to capacity − 1 bytes so the terminator fits, and the answer is consumed
  // anyway.
  size_t n = answer.size() < capacity - 1 ? answer.size() : capacity - 1;
  std::memcpy(out, answer.data(), n);
  out[n] = 0;
  return true;
}

}  // namespace

PasswordDialogResult RecordingUiHost::RunPasswordDialog(PasswordKind, const char*, char* typed, size_t capacity) {
  passwordQuestions++;
  return Answer(passwords, typed, capacity) ? PasswordDialogResult::Ok : PasswordDialogResult::Cancelled;
}

char RecordingUiHost::AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) {
  overwriteNames.push_back(question.name);
  // Only the 'R' answer writes a new name, truncated the same way. Other answers leave newName
  // untouched.
  if (overwriteAnswer == 'R' && capacity > 0) {
    size_t n = renameTo.size() < capacity - 1 ? renameTo.size() : capacity - 1;
    std::memcpy(newName, renameTo.data(), n);
    newName[n] = 0;
  }
  return overwriteAnswer;
}

bool RecordingUiHost::AskNextVolume(char* volumeName, size_t capacity) {
  volumeQuestions++;
  // Records the name the caller passed in, before Answer overwrites it.
  askedVolumeNames.push_back(volumeName);
  return Answer(nextVolumes, volumeName, capacity);
}
