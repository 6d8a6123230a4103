#pragma once
// The operating-system boundary. Only platform/win32 and platform/posix (and the
// Win32 dialogs in ui/win32) include system headers; everything else calls these.
// On Windows wide names are UTF-16 and the wide calls are used on NT-family
// systems; on Linux the narrow code page is UTF-8 and wide names are converted.
#include <cstddef>
#include <cstdint>

#include "support/wide.h"

namespace platform {

// ---- Files -----------------------------------------------------------------
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

enum class SeekOrigin { Begin, Current, End };

// Opens an existing file for reading (and writing with `update`). `shareWrite`
// lets other openers write to it. Narrow name used when `wideName` is null/empty.
FileHandle OpenExisting(const char* name, const WideChar* wideName, bool update, bool shareWrite);
// Creates or replaces (truncates) a file, read and write access.
FileHandle CreateAlways(const char* name, const WideChar* wideName);
// One system read; returns the count, 0 at end of file, -1 on failure.
int64_t ReadFile(FileHandle file, void* buffer, size_t size);
// One system write of the whole buffer; `written` receives what the system wrote.
bool WriteFile(FileHandle file, const void* buffer, size_t size, size_t* written);
bool SeekFile(FileHandle file, int64_t offset, SeekOrigin origin);
int64_t TellFile(FileHandle file);  // -1 on failure
bool TruncateFile(FileHandle file);  // the file ends at the current position
// The file ends at `length` (cut or extended); the position stays where it was.
bool SetFileLength(FileHandle file, int64_t length);
bool CloseFile(FileHandle file);
bool IsCharacterDeviceOrPipe(FileHandle file);
// File times are 100 ns units since 1601-01-01 UTC; null leaves a time unchanged.
bool SetFileTimes(FileHandle file, const uint64_t* creation, const uint64_t* access, const uint64_t* modification);

// ---- Names -----------------------------------------------------------------
// Names may separate folders with "\" or "/". The Linux build turns every "\"
// into "/" before it calls the system, so archived names (which carry "\" only)
// make real folders there, and a "\" can never be part of a created name.
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

uint32_t GetAttributes(const char* name, const WideChar* wideName);
// The creation, last-access and last-write times of a file or folder (100 ns
// units since 1601 UTC). A time the system does not keep is reported as 0.
bool GetTimesByName(const char* name, const WideChar* wideName, uint64_t* creation, uint64_t* access,
                    uint64_t* modification);
bool SetAttributes(const char* name, const WideChar* wideName, uint32_t attributes);
bool RemoveFile(const char* name, const WideChar* wideName);
enum class MakeDirResult { Created = 0, Failed = 1, BadPath = 2 };
MakeDirResult MakeDirectory(const char* name, const WideChar* wideName);
// Sets a folder's times; does nothing where the system cannot (Windows 9x).
bool SetDirectoryTimes(const char* name, const uint64_t* creation, const uint64_t* access, const uint64_t* modification);
bool RenameFile(const char* from, const char* to);
bool GetFullPath(const char* name, char* out, size_t capacity);
bool SetCurrentDir(const char* name, const WideChar* wideName);
bool GetCurrentDir(char* out, size_t capacity);
// Whether a destination folder is checked by creating a test file in it (Windows
// does so on the NT family only).
bool SupportsWriteAccessTest();
// Whether the system refuses the names that IsValidName (fs/path_names.h)
// rejects: Windows does; Linux takes any name without a "/".
bool RefusesWindowsInvalidNames();
// Creates a new file under `name` (never an existing name, never through a link
// or reparse point in its place) and removes it at once; false, with LastError
// telling why, when it cannot be created.
bool CreateAndRemoveNewFile(const char* name);

// ---- Outputs beneath the destination ---------------------------------------
// Extraction reaches every name it writes from one folder, the output root (the
// destination), without following a link or reparse point that is already
// there: a link in the way of a folder makes the names below it unreachable,
// and a link in place of a name is reported as such (kAttrReparsePoint) and is
// itself replaced or removed, never its target. Names are relative to the root,
// "\" or "/" between folders. One root is open at a time.
using OutputRoot = intptr_t;
constexpr OutputRoot kNoOutputRoot = 0;

// The current folder becomes the output root; kNoOutputRoot when it cannot be
// opened.
OutputRoot OpenOutputRoot();
void CloseOutputRoot(OutputRoot root);
// The attributes of the name itself (a link reports kAttrReparsePoint), or
// kInvalidAttributes when nothing is there or the way to it holds a link.
uint32_t GetOutputAttributes(OutputRoot root, const char* name, const WideChar* wideName);
// Sets the attributes of a file or folder; never of a link or through one.
bool SetOutputAttributes(OutputRoot root, const char* name, const WideChar* wideName, uint32_t attributes);
MakeDirResult MakeOutputDirectory(OutputRoot root, const char* name, const WideChar* wideName);
// Removes a file or a link (never what a link leads to, never a folder).
bool RemoveOutput(OutputRoot root, const char* name, const WideChar* wideName);
bool SetOutputFolderTimes(OutputRoot root, const char* name, const WideChar* wideName, const uint64_t* creation,
                          const uint64_t* access, const uint64_t* modification);
// Creates a new file, read and write, where nothing exists under the name yet;
// LastError tells kErrorAlreadyExists or kErrorPathNotFound on failure.
FileHandle CreateNewOutput(OutputRoot root, const char* name, const WideChar* wideName);
// Gives a file made by CreateNewOutput its times (null: unchanged) and
// attributes and moves it from `name` over `targetName` in the same folder,
// replacing a file or link there (never a folder). The file stays open; when
// the move fails it keeps its own name.
bool PlaceOutput(FileHandle file, OutputRoot root, const char* name, const WideChar* wideName, const char* targetName,
                 const WideChar* targetWide, const uint64_t* creation, const uint64_t* access,
                 const uint64_t* modification, uint32_t attributes);

// The system's error value of the last failed call, in Windows numbering (the
// Linux build maps errno to the values the module looks at).
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorAlreadyExists = 183;
uint32_t LastError();
void SetLastError(uint32_t error);

// ---- NTFS security and streams ---------------------------------------------
// Whether files carry security descriptors and alternate streams (Windows NT;
// never on Linux, where the calls below do nothing and return false).
bool HasNtfsFeatures();
// Writes `data` as the stream `streamPath` ("host:name") of `host`. The host's
// read-only attribute is lifted for the write; its creation, access and write
// times and its attributes are put back after it. A stream that cannot be
// written whole is removed. False when the stream was not written.
bool WriteFileStream(const WideChar* host, const WideChar* streamPath, const void* data, size_t size);
// Enables the privileges to restore security (auditing, restore), asking once
// per process; true when the one to change the audit list was granted.
bool EnableSecurityPrivileges();
// Applies a self-relative security descriptor; `parts` holds the system's
// security-information bits (owner 1, group 2, access list 4, audit list 8).
bool SetFileSecurityData(const char* name, const WideChar* wideName, const void* descriptor, uint32_t parts);

// ---- Times -----------------------------------------------------------------
struct CalendarTime {
  int year, month, day, hour, minute, second, weekday;
};
// Local-time conversions of system file times (100 ns since 1601 UTC).
bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime* out, uint64_t* localFileTime);
bool LocalCalendarToFileTime(const CalendarTime& time, uint64_t localRemainder, uint64_t* fileTime);

// The user's formats, for what the questions show: the thousands separator
// (on Windows the first character of the user's setting; on Linux that of the
// LC_NUMERIC locale, "," where the locale has none) and a local calendar time
// as the short date and the time without seconds, separated by a space (on
// Linux by LC_TIME, year-month-day in the C locale).
void GetThousandsSeparator(char* out, size_t capacity);
void FormatUserDateTime(const CalendarTime& time, char* out, size_t capacity);

// ---- Code pages ------------------------------------------------------------
// The narrow code page of the system (ANSI on Windows, UTF-8 on Linux).
bool AnsiToWide(const char* text, WideChar* out, size_t capacity);
bool WideToAnsi(const WideChar* text, char* out, size_t capacity);
void OemToAnsi(const char* text, char* out, size_t capacity);
void AnsiToOem(const char* text, char* out, size_t capacity);
// Lead bytes of the ANSI code page; fills 256 flags, returns whether it is multi-byte.
bool GetLeadBytes(bool leadBytes[256]);
// Case-insensitive comparison in the user's locale (symbols compared as ordinary
// characters); negative, 0 or positive.
int CompareNoCase(const char* a, size_t aLength, const char* b, size_t bLength);
// One character of the ANSI code page upper-cased under the system locale.
char UpperChar(char c);

// ---- Console ---------------------------------------------------------------
// Shows `prompt` on the error output and reads one line from the standard input;
// on a terminal the typed characters are not echoed (passwords). The line end is
// not stored and at most capacity - 1 bytes are kept. False when the input ends
// before a line is complete or the user interrupts (Ctrl+C); `out` is then empty.
bool ReadSecretLine(const char* prompt, char* out, size_t capacity);

// Ctrl+C in a terminal, and the system's requests to end (on Linux SIGTERM and
// SIGHUP). After WatchInterrupts, an interrupt no longer ends the process: it
// ends a blocking read of the standard input and is reported once by
// TakeInterrupt (the terminal front end treats it as the Cancel button). A
// second Ctrl+C before the first was taken ends the process with exit code 255
// at once. A write beyond the process's file-size limit then fails as a write
// error instead of ending the process. Where there is no terminal to interrupt
// (the Windows module), TakeInterrupt never reports one.
void WatchInterrupts();
bool TakeInterrupt();
// Reads one line of the standard input (without its line end; at most
// capacity - 1 bytes kept, the rest of a longer line dropped). False at the end
// of the input, or when an interrupt arrives while waiting (TakeInterrupt then
// reports it), even one that came just before the wait began.
bool ReadInputLine(char* out, size_t capacity);

// ---- Resources -------------------------------------------------------------
// Copies the string-table text `id` (at most capacity - 1 bytes); returns its
// length, 0 when the id has no text.
int LoadStringResource(int id, char* out, size_t capacity);
// Whether the module holds a dialog template of this name (never on Linux).
bool HasDialogResource(const char* name);

// ---- Process ---------------------------------------------------------------
// A process the module started (the elevated copy, a setup program).
using ProcessHandle = intptr_t;
constexpr ProcessHandle kNoProcess = 0;

bool IsNtPlatform();
// Libraries named without a path are loaded from the system folder only, never
// from the module's own folder or the current one (a planted library of a
// system name in a Downloads folder). Called first thing; nothing on Linux.
void RestrictLibrarySearch();
// The whole command line as the system reports it, or null when there is none.
const char* GetCommandLineText();
bool GetModulePath(char* out, size_t capacity);
bool SetEnvVar(const char* name, const char* value);
bool GetEnvVar(const char* name, char* out, size_t capacity);
// Whether standard input or output is an interactive terminal (not a file or pipe).
bool StdinIsTerminal();
bool StdoutIsTerminal();
bool StderrIsTerminal();
uint32_t TickCount();
void SleepMilliseconds(uint32_t ms);
[[noreturn]] void ExitProcess(int code);
// Fills `buffer` with bytes from the system's random source.
bool RandomBytes(void* buffer, size_t size);

// ---- Memory ----------------------------------------------------------------
// Asks the system to back a large block that will be written all over with
// large pages, which saves a page fault per 4 KiB on first touch. A hint only:
// nothing changes where the system offers no such pages.
void AdviseLargePages(void* block, size_t size);

// ---- Folder listing --------------------------------------------------------
// One found entry of a search. The name is the name part alone; the wide form
// is filled when the search was started with a wide mask, the narrow one
// otherwise.
struct FoundEntry {
  char name[1024];
  WideChar nameW[1024];
  char shortName[14];  // the 8.3 alias, empty where the file system keeps none
  uint64_t size;
  uint32_t attributes;
  uint64_t creationTime, accessTime, modificationTime;  // 0 when not kept
};
using SearchHandle = intptr_t;
constexpr SearchHandle kNoSearch = -1;
constexpr uint32_t kErrorNoMoreFiles = 18;
// A link (or reparse point) found by a search: the Linux build reports a
// symbolic link with this attribute and never as a folder, so that removing it
// never reaches what it points to.
constexpr uint32_t kAttrReparsePoint = 0x400;

// Starts a search for the entries matching the mask's name part ("*" and "?";
// "*.*" matches every name) in the mask's folder, and delivers the first; the
// wide mask is used when it is given and not empty. kNoSearch when nothing was
// found or the search failed (LastError tells: file not found, path not found
// or another reason). "." and ".." are delivered like other entries.
SearchHandle FindFirst(const char* mask, const WideChar* wideMask, FoundEntry* found);
// The next entry; false at the end (LastError then kErrorNoMoreFiles) or on a failure.
bool FindNext(SearchHandle search, FoundEntry* found);
void FindClose(SearchHandle search);

// Removes a folder with everything in it, silently and for good (never into a
// recycle bin). A link (a symbolic link, or a junction on Windows NT) is never
// followed: a link inside the tree is removed as a link, and a link given as
// the folder is removed itself. The wide name is used when it is given and not empty. True when the
// folder is gone.
bool RemoveFolderTree(const char* name, const WideChar* wideName);
// Whether RemoveFolderTree may be used on this system (not on Windows NT 4).
bool CanRemoveFolderTrees();
// Asks the system to delete the file when it next starts (a file in use);
// false where there is no such thing.
bool DeleteAtRestart(const char* name);

// ---- Environment and settings ----------------------------------------------
// The separator the system writes between folders: "\" on Windows, "/" on Linux.
char PathSeparator();
// Replaces every %NAME% whose NAME is an environment variable by its value;
// other percent signs stay. The result is cut to capacity - 1 bytes.
void ExpandEnvironmentText(const char* text, char* out, size_t capacity);
// The folder programs are installed in: on Windows the "ProgramFilesDir" value
// of the local machine; on Linux $ZENDOR_PROGRAM_FILES, else ~/.local/opt.
bool GetProgramFilesFolder(char* out, size_t capacity);
// The destination folders that installers remember, by value name: on Windows
// values under HKEY_CURRENT_USER "Software\Zendor SFX", on Linux lines of the
// file $XDG_CONFIG_HOME/zendor-sfx/saved-paths (~/.config when the variable is
// not set). Reading takes at most capacity - 1 bytes.
bool ReadSavedPath(const char* valueName, char* out, size_t capacity);
bool WriteSavedPath(const char* valueName, const char* path);

#ifndef _WIN32
// The Linux entry point hands its arguments over; the command line text is
// rebuilt from them as a Windows parent would have written it.
void SetProcessArguments(int argc, char** argv);
// Output folders are looked up one component at a time even where the kernel
// offers openat2 (for the tests of that way).
void UseComponentLookup(bool always);
#endif

}  // namespace platform
