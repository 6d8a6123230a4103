#pragma once
// What the installer asks of the system's shell: starting programs and
// documents and waiting for them, the elevated copy of the module with the
// password handed over to it, the folders where shortcuts go and the shortcuts
// themselves, and the temporary folder. On Windows these are the shell's own
// services; the Linux build puts in their place an exec of the program (never
// a shell command line), the desktop's opener for documents, desktop-entry
// files and a private folder under $TMPDIR.
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform {

// ---- Programs --------------------------------------------------------------
struct StartRequest {
  const char* program;     // a program or a document; relative to the current folder
  const char* parameters;  // its command-line parameters, or null
  const char* verb;        // null for the default action; "Install" for a setup-information file
  bool showErrors;         // let the system show its own message when the start fails
};

// Starts the request. `process` receives the started process, or kNoProcess
// when the system started nothing it could name (a document handed to a program
// that was already running). `isDocument` tells whether the file was handed to
// another program to open rather than run itself (Windows: every file but an
// ".exe"; Linux: what is neither executable nor a "#!" script). On Linux the
// parameters become the program's arguments by the Windows command-line
// quoting rules; a document goes to xdg-open, which gets the file alone.
bool StartProgram(const StartRequest& request, ProcessHandle* process, bool* isDocument);
// Waits until the process waits for input, at most `milliseconds` (nothing to
// wait for on Linux).
void WaitUntilIdle(ProcessHandle process, uint32_t milliseconds);
// Returns when the process has ended, at once for kNoProcess. The window
// messages that arrive meanwhile are taken and discarded.
void WaitForProcess(ProcessHandle process);
// The exit code of an ended process; -1 when the system cannot tell.
int ProcessExitCode(ProcessHandle process);
void CloseProcess(ProcessHandle process);

// Starts this module's own file again with the rights to write where this copy
// may not ("runas" on Windows) and `parameters`, the current folder as its
// working folder. False where there is no such thing (Linux) or the user
// refused.
bool StartElevatedCopy(const char* parameters, ProcessHandle* process);

// Hands `secret` to a copy of the module this process is about to start, over
// a channel only the two processes can reach (the copy takes it out of this
// process). `ticket`, at most kSecretTicketCapacity bytes, is the text that
// tells the copy where to take it from. False where the system offers no such
// channel (Linux).
constexpr size_t kSecretTicketCapacity = 32;
bool OfferSecret(const char* secret, char* ticket, size_t capacity);
// In the copy: takes the secret offered under `ticket` (at most capacity - 1
// bytes). False when it cannot be had.
bool TakeOfferedSecret(const char* ticket, char* secret, size_t capacity);

// ---- Shortcuts -------------------------------------------------------------
enum class ShortcutFolder { Programs, StartMenu, Startup, Desktop };

// Where shortcuts of the kind go: on Windows the user's special folders; on
// Linux $XDG_DATA_HOME/applications for Programs and StartMenu (default
// ~/.local/share), $XDG_CONFIG_HOME/autostart for Startup (default ~/.config),
// and `xdg-user-dir DESKTOP`, else ~/Desktop, for Desktop. Without a trailing
// separator.
bool GetShortcutFolder(ShortcutFolder folder, char* out, size_t capacity);

struct Shortcut {
  const char* target;         // full path
  const char* linkPath;       // the link file, ending in ".lnk"
  const char* description;    // each of these may be null
  const char* arguments;
  const char* iconFile;
  const char* workingFolder;
};
// Writes the link: a shell link on Windows; on Linux a desktop entry
// (Type=Application) named like the link with ".desktop" in place of ".lnk".
bool CreateShortcut(const Shortcut& shortcut);
// Tells the shell that the folder's contents changed (nothing on Linux).
void NotifyFolderChanged(const char* folder);

// ---- The temporary folder --------------------------------------------------
// The user's temporary folder (Linux: $TMPDIR, else /tmp), with a trailing separator.
bool GetTempFolder(char* out, size_t capacity);
enum class PrivateFolderResult { Created, Exists, Failed };
// Creates the folder only if no file or folder of its name exists (Linux: mode
// 0700, not following a link of that name).
PrivateFolderResult MakePrivateFolder(const char* name);

}  // namespace platform
