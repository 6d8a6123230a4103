#pragma once
// The process-wide exit code with its precedence rule, the fatal exit, the
// fixed error reports and the periodic cancel check of long operations.

enum ExitCode : int {
  EXIT_OK = 0,
  EXIT_WARNING = 1,
  EXIT_FATAL = 2,
  EXIT_CRC = 3,
  EXIT_WRITE = 5,
  EXIT_OPEN = 6,
  EXIT_MEMORY = 8,
  EXIT_CREATE = 9,
  EXIT_USER_BREAK = 255,
};

int CurrentExitCode();
void ResetErrorState();
// A warning or a cancel replaces only success, a fatal 2 only success or a
// warning; 3, 5, 6, 8 and 9 always replace.
void RecordError(int code);

// Records the code, runs the clean-up of the open files (deleting unfinished
// outputs), runs the installer's fatal-exit hook and ends the process with `code`.
[[noreturn]] void FatalExit(int code);

// The clean-up FatalExit runs first: the open-file registry (fs/disk_file.h)
// installs its close-all here when it takes a file. None by default.
using FatalExitCleanup = void (*)();
void SetFatalExitCleanup(FatalExitCleanup cleanup);

// The hook that FatalExit calls just before ending the process (the installer's
// OnFatalExit). Installed by the installer at start-up; none by default.
using FatalExitHook = void (*)();
void SetFatalExitHook(FatalExitHook hook);

// Connects the failure paths of the layers below to the reports here: a failed
// allocation (support/memory.h) becomes ReportMemoryError. Every program that
// reads archives calls it once at start-up.
void InstallErrorReporting();

[[noreturn]] void ReportMemoryError();
void ReportOpenError(const char* fileName);
void ReportCreateError(const char* fileName);
[[noreturn]] void ReportReadError(const char* fileName);
[[noreturn]] void ReportWriteError(const char* fileName);
[[noreturn]] void ReportCloseError(const char* fileName);
[[noreturn]] void ReportSeekError(const char* fileName);
bool AskRetryWrite(const char* fileName);

// Called continuously by the data input and output while extraction runs: turns
// a requested cancel into FatalExit(255), and lets the front end handle its
// window messages when that is due (PumpMessagesWhenDue, feedback/messages.h).
void PollCancel();
