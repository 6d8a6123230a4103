#pragma once
// What only the installer shows: the start dialog and its parts, the folder
// browser and the license. The installation flow names the dialog's parts by
// what they are (the destination, the log, the Install button); the Win32 front
// end maps them to its control ids, the terminal to its prompt. Every operation
// has a silent default (there is no dialog), so a host overrides only what it
// uses. The log, the progress and the questions of a run go through the lower
// layers' interface (feedback/user_feedback.h).
#include <cstddef>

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

// The parts of the start dialog the installation flow speaks of.
enum class StartDialogPart { Title, Destination, Browse, Log, InstallButton, CancelButton };

// Every function is defined in the class, as in UserFeedback: hosts built with
// type information (the tests) get it without an out-of-line virtual function.
class InstallerUi {
 public:
  virtual ~InstallerUi() = default;

  // Runs the start dialog modally until EndStartDialog; returns the result given
  // there (the silent default has no dialog and returns 0 at once).
  virtual int RunStartDialog(StartDialogHandlers& handlers) { return 0; }
  virtual void EndStartDialog(int result) {}
  virtual bool HasStartDialog() { return false; }
  virtual void ShowStartDialog() {}  // make it visible (the fatal exit shows it)
  virtual void SetPartText(StartDialogPart part, const char* text) {}
  // Empty when the part has no text.
  virtual void GetPartText(StartDialogPart part, char* buffer, size_t capacity) {
    if (capacity > 0) buffer[0] = 0;
  }
  virtual void EnablePart(StartDialogPart part, bool enable) {}
  // The start text (HTML) in the place of the log.
  virtual void ShowHtmlText(const char* html) {}
  // Blocks until a window message is waiting (or a short while has passed);
  // used by loops that pump until the user acts.
  virtual void WaitForMessage() {}
  // Queues a press of a button for the start dialog; it is handled from the
  // dialog's message loop after the current handler has returned.
  virtual void PressButton(StartDialogPart button) {}
  virtual bool BrowseForFolder(char* path, size_t capacity) { return false; }
  virtual bool RunLicenseDialog(const char* title, const char* text) { return false; }
};

// The process-wide installer interface; the silent one until a front end
// installs its own at start-up (null puts the silent one back).
InstallerUi& Ui();
void SetInstallerUi(InstallerUi* ui);
