/*
 * Holds the process exit code with its precedence rule, the optional clean-up and hook that a
 * fatal exit runs, and the fixed error reports. Read, write, close and seek errors end the
 * process, while open and create errors only report. PollCancel turns a cancel into a fatal exit.
 */
#include "errors/error_state.h"

#include "feedback/cancel_state.h"
#include "feedback/messages.h"
#include "feedback/user_feedback.h"
#include "platform/platform.h"
#include "support/memory.h"
#include "support/secrets.h"
#include "support/strings.h"

namespace {

int exitCode = EXIT_OK;
FatalExitHook fatalExitHook = nullptr;
FatalExitCleanup fatalExitCleanup = nullptr;

}  // namespace

int CurrentExitCode() { return exitCode; }

void ResetErrorState() { exitCode = EXIT_OK; }

void RecordError(int code) {
  // Example: a warning (1) and then a fatal error give 2. A CRC error (3) and then a fatal error
  // stay at 3, and a later warning or cancel changes neither.
  switch (code) {
    case EXIT_WARNING:
    case EXIT_USER_BREAK:
      if (exitCode == EXIT_OK) exitCode = code;
      break;
    case EXIT_FATAL:
      if (exitCode == EXIT_OK || exitCode == EXIT_WARNING) exitCode = code;
      break;
    default:
      exitCode = code;
      break;
  }
}

void SetFatalExitHook(FatalExitHook hook) { fatalExitHook = hook; }

void SetFatalExitCleanup(FatalExitCleanup cleanup) { fatalExitCleanup = cleanup; }

void InstallErrorReporting() { SetOutOfMemoryHook(ReportMemoryError); }

void FatalExit(int code) {
  RecordError(code);
  if (fatalExitCleanup != nullptr) fatalExitCleanup();
  if (fatalExitHook != nullptr) fatalExitHook();
  // No destructor runs from here on: passwords and keys are wiped now.
  WipeRegisteredSecrets();
  // The process ends with `code` itself, not with the recorded exit code: after a CRC error, a
  // read error still exits with 2.
  platform::ExitProcess(code);
}

void ReportMemoryError() {
  LogError("%s", LoadMessage(MSG_NOT_ENOUGH_MEMORY));
  FatalExit(EXIT_MEMORY);
}

void ReportOpenError(const char* fileName) { ReportError(nullptr, LoadMessage(MSG_CANNOT_OPEN), fileName); }

void ReportCreateError(const char* fileName) { ReportError(nullptr, LoadMessage(MSG_CANNOT_CREATE), fileName); }

void ReportReadError(const char* fileName) {
  ReportError(nullptr, LoadMessage(MSG_READ_ERROR), fileName);
  FatalExit(EXIT_FATAL);
}

void ReportWriteError(const char* fileName) {
  ReportError(nullptr, LoadMessage(MSG_WRITE_ERROR), fileName);
  FatalExit(EXIT_WRITE);
}

void ReportCloseError(const char* fileName) {
  ReportError(nullptr, LoadMessage(MSG_CLOSE_ERROR), fileName);
  FatalExit(EXIT_FATAL);
}

void ReportSeekError(const char* fileName) {
  ReportError(nullptr, LoadMessage(MSG_SEEK_ERROR), fileName);
  FatalExit(EXIT_FATAL);
}

bool AskRetryWrite(const char* fileName) {
  char text[1280];
  FormatString(text, sizeof text, LoadMessage(MSG_WRITE_ERROR), fileName);
  uint32_t lastError = platform::LastError();
  // The message box may change the system's last error. It is put back so the caller still sees
  // the error of the failed write.
  bool retry = Feedback().ShowMessageBox(text, LoadMessage(MSG_ERROR), MessageBoxKind::WarningRetryCancel) ==
               MessageBoxResult::Retry;
  platform::SetLastError(lastError);
  return retry;
}

void PollCancel() {
  // The cancel state is a variable: looking at it on every call is free, and a
  // cancel ends the work at the first check after the pump that saw the click.
  if (GetCancelState() != CancelState::None) {
    // Either Requested or Closed ends the process with 255, whatever was recorded before.
    RecordError(EXIT_USER_BREAK);
    FatalExit(EXIT_USER_BREAK);
  }
  PumpMessagesWhenDue();
}
