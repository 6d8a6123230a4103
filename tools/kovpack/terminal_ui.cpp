/*
 * Answers the module's feedback calls on a terminal and asks for nothing but a password. Messages
 * are written out, questions get a refusing answer, and a missing volume ends the read.
 */
#include "kovpack/terminal_ui.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace kovpack {

// Registration lasts as long as the object; the destructor clears it again.
TerminalUiHost::TerminalUiHost() { SetFeedback(this); }
TerminalUiHost::~TerminalUiHost() { SetFeedback(nullptr); }

void TerminalUiHost::AddLogLine(bool isError, const char* text) {
  if (text[0] != 0) std::fprintf(stderr, "%s%s\n", isError ? "kovpack: " : "", text);
}

MessageBoxResult TerminalUiHost::ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) {
  std::fprintf(stderr, "kovpack: %s%s%s\n", caption ? caption : "", caption && caption[0] ? ": " : "", text);
  // No answer can be read here, so a yes/no question counts as No and any other box as Cancel.
  return kind == MessageBoxKind::QuestionYesNo ? MessageBoxResult::No : MessageBoxResult::Cancel;
}

PasswordDialogResult TerminalUiHost::RunPasswordDialog(PasswordKind kind, const char* name, char* typed,
                                                       size_t capacity) {
  std::string prompt = kind == PasswordKind::ArchiveHeaders ? std::string("Password for the archive ") + name + ": "
                                                            : std::string("Password for ") + name + ": ";
  return platform::ReadSecretLine(prompt.c_str(), typed, capacity) ? PasswordDialogResult::Ok
                                                                   : PasswordDialogResult::NotShown;
}

bool TerminalUiHost::AskNextVolume(char* volumeName, size_t) {
  std::fprintf(stderr, "kovpack: the next volume %s was not found\n", volumeName);
  // False declines to go on without the volume; the name buffer is left as it is.
  return false;
}

}  // namespace kovpack
