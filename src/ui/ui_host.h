#pragma once
// The operations through which everything below the user interface talks to the
// user. The Windows build implements them with the module's dialogs; the Linux
// build with the terminal; tests with scripted answers. Nothing below `installer`
// knows about windows, dialogs or consoles.
#include <cstddef>
#include <cstdint>

// The handlers of the start dialog. The installation flow implements them once;
// the Win32 dialog procedure and the console front end both drive them.
class StartDialogHandlers {
 public:
  virtual void OnInitialize() = 0;
  virtual void OnInstall() = 0;
  virtual void OnCancel() = 0;
  virtual void OnBrowse() = 0;

 protected:
  ~StartDialogHandlers() = default;
};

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

class UiHost {
 public:
  virtual ~UiHost() = default;

  // Start dialog: runs modally until EndStartDialog; returns the result given there.
  virtual int RunStartDialog(StartDialogHandlers& handlers) = 0;
  virtual void EndStartDialog(int result) = 0;
  virtual bool HasStartDialog() = 0;
  virtual void ShowStartDialog() = 0;  // make it visible (fatal exit shows it)
  virtual void SetDialogTitle(const char* text) = 0;
  virtual void SetControlText(int controlId, const char* text) = 0;
  virtual void GetControlText(int controlId, char* buffer, size_t capacity) = 0;
  virtual void EnableControl(int controlId, bool enable) = 0;
  virtual void ShowHtmlText(const char* html) = 0;
  // Offers a folder in the destination field's list of choices.
  virtual void AddDestinationChoice(const char* folder) {}

  // Log and progress.
  virtual void AddLogLine(bool isError, const char* text) = 0;
  virtual void SetProgressPercent(int percent) = 0;
  virtual void PumpOneMessage() = 0;
  // Blocks until a window message is waiting (or a short while has passed);
  // used by loops that pump until the user acts.
  virtual void WaitForMessage() {}
  // Queues a command (a button id) for the start dialog; it is handled from the
  // dialog's message loop after the current handler has returned.
  virtual void PostCommand(int controlId) {}

  // Questions. Text buffers hold up to `capacity` bytes including the terminator.
  virtual MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) = 0;
  // The password dialog: shows `name` and, on OK, leaves what was typed (maybe
  // nothing) in `typed`. When it is shown, and what happens to the answer, is
  // AskPassword's business (ui/password_question.h).
  virtual PasswordDialogResult RunPasswordDialog(PasswordKind kind, const char* name, char* typed,
                                                 size_t capacity) = 0;
  // Returns 'Y' (replace), 'N' (skip), 'R' (rename: `newName` holds the typed name),
  // 'A' (yes to all), 'S' (no to all, skip all) or 'C' (cancel the installation).
  virtual char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) = 0;
  virtual bool AskNextVolume(char* volumeName, size_t capacity) = 0;
  virtual bool BrowseForFolder(char* path, size_t capacity) = 0;
  // An empty title keeps the dialog's own caption.
  virtual bool RunLicenseDialog(const char* title, const char* text) = 0;
};

// The process-wide user interface; a silent one that answers nothing and shows
// nothing until a front end installs its own.
UiHost& Ui();
void SetUiHost(UiHost* host);
