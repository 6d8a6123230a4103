#pragma once
// The process-wide installation record: command-line options, script settings,
// the archive comment and the start dialog's state. Every field starts at zero,
// false, empty or none. A few parts of the record live elsewhere because lower
// layers need them: the cancel state (feedback/cancel_state.h), the count of
// error lines and whether the log has started (feedback/messages.h), and the
// start dialog window itself, which the front end owns (Ui().HasStartDialog()).
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/shell.h"
#include "support/growable_array.h"
#include "support/limits_and_versions.h"
#include "support/memory.h"

struct InstallState {
  char modulePath[kPathCapacity] = {};       // full path of the module's own file
  char destinationPath[kPathCapacity] = {};  // from -D; empty when not given
  char password[kPasswordCapacity] = {};     // from -P, or the first password typed
  char setupParameters[kPathCapacity] = {};  // from -SP; replaces every setup command's parameters

  // 0: every dialog shown; 1: the start dialog never shows and the license is
  // skipped; 2: the start dialog shows with the destination locked and starts by
  // itself; 3 to 9 (script only): starts by itself like 2, destination editable.
  int32_t silentMode = 0;
  bool silentFromCommandLine = false;  // -S, -S1 or -S2 was given
  bool elevatedInstance = false;       // -EL: never relaunch elevated, skip the write test

  bool tempMode = false;          // the script holds TempMode
  bool tempModeDeclined = false;  // the TempMode question was answered No: remove nothing
  bool savePath = false;          // the script holds SavePath
  bool overwriteAll = false;
  bool skipExisting = false;

  HeapBuffer<char> scriptText;             // collected Text commands, or none
  HeapBuffer<char> licenseText;            // the License command's text block, or none
  char scriptPath[kPathCapacity] = {};     // destination computed by the Path command
  HeapBuffer<char> comment;                // the archive comment (the script), zero-terminated
  int32_t commentLength = 0;

  bool extracting = false;          // extraction and the actions around it are running
  bool finishedWithErrors = false;  // the Install button now reads "Close"
  bool fatalExit = false;           // a fatal error or user break is ending the process

  // The temporary folder this run created (full path), the only folder the
  // run ever removes; empty when none was made.
  char tempFolder[kPathCapacity] = {};
  // From -elk in an elevated copy: where to take the password its first copy
  // handed over (never on the command line when it was typed).
  char secretTicket[platform::kSecretTicketCapacity] = {};

  platform::ProcessHandle elevatedProcess = platform::kNoProcess;  // the elevated copy we started
  char typedPassword[kPasswordCapacity] = {};  // typed into the password dialog; wiped at exit
};

// The one record of the process.
InstallState& GetInstallState();
// Returns the record to its start values, releasing its heap texts.
void ResetInstallState();
