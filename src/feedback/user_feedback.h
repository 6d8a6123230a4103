#pragma once
// The one small interface through which the layers below the installer talk to
// the user: the log, the progress bar, message boxes and the questions of a run
// (password, overwrite or rename, next volume). The Windows build implements it
// with the module's dialogs, the Linux build with the terminal, kovpack with its
// own terminal lines and the tests with scripted answers. Hosts derive from the
// silent one (feedback/silent_feedback.h) and override only what they use. The
// start dialog and the license are not here: only the installer knows them
// (installer/installer_ui.h).
#include <cstddef>
#include <cstdint>

enum class MessageBoxKind { ExclamationOk, QuestionYesNo, WarningRetryCancel };
enum class MessageBoxResult { Ok, Yes, No, Retry, Cancel };
enum class PasswordKind { ArchiveHeaders, File };
enum class PasswordDialogResult { Ok, Cancelled, NotShown };

// What the overwrite question shows.
struct OverwriteQuestion {
  const char* name;      // the existing file's name
  uint64_t size;         // size of the archived entry
  uint32_t dosTime;      // packed DOS time of the archived entry
  bool isFolderCase;     // a folder entry is blocked by an existing file
};

class UserFeedback {
 public:
  // Log and progress.
  virtual void AddLogLine(bool isError, const char* text) = 0;
  virtual void SetProgressPercent(int percent) = 0;
  // Hands control to the front end while long work runs: it handles the window
  // messages waiting (the Cancel button among them) or a Ctrl+C, and shows what
  // it held back (log lines it shows in batches). Long work calls it through
  // PumpMessagesWhenDue (feedback/messages.h), a few tens of times a second.
  virtual void PumpMessages() = 0;

  // Questions. Text buffers hold up to `capacity` bytes including the terminator.
  virtual MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) = 0;
  // The password dialog: shows `name` and, on OK, leaves what was typed (maybe
  // nothing) in `typed`. When it is shown, and what happens to the answer, is
  // AskPassword's business (feedback/password_question.h).
  virtual PasswordDialogResult RunPasswordDialog(PasswordKind kind, const char* name, char* typed,
                                                 size_t capacity) = 0;
  // Something exists under an entry's output name: 'Y' replace it, 'N' skip the
  // entry, 'R' rename (`newName` then holds the typed name), 'C' cancel the
  // installation; any other letter is asked again.
  // "Yes to all" and "No to all" stay with the front end's question
  // (installer/overwrite_question.h), which answers 'Y' or 'N' for them.
  virtual char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) = 0;
  // The next volume was not found: true when `volumeName` now names it.
  virtual bool AskNextVolume(char* volumeName, size_t capacity) = 0;

 protected:
  // Never deleted through this interface: the hosts, stateless, stay constants.
  ~UserFeedback() = default;
};

// The process-wide feedback; the silent one (feedback/silent_feedback.h) until a
// front end installs its own at start-up (null puts the silent one back).
UserFeedback& Feedback();
void SetFeedback(UserFeedback* feedback);
