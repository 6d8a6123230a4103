#pragma once
// What only the installer shows: the start dialog and its parts, the folder
// browser and the license. The installation flow names the dialog's parts by
// what they are (the destination, the log, the Install button); the Win32 front
// end maps them to its control ids, the terminal to its prompt. Hosts derive
// from the silent one (installer/silent_installer_ui.h) and override only what
// they use. The log, the progress and the questions of a run go through the
// lower layers' interface (feedback/user_feedback.h).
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

class InstallerUi {
 public:
  // Runs the start dialog modally until EndStartDialog; returns the result given
  // there.
  virtual int RunStartDialog(StartDialogHandlers& handlers) = 0;
  virtual void EndStartDialog(int result) = 0;
  virtual bool HasStartDialog() = 0;
  virtual void ShowStartDialog() = 0;  // make it visible (the fatal exit shows it)
  // Hides the start dialog while a setup program runs; true when it was visible.
  virtual bool HideStartDialog() = 0;
  virtual void SetPartText(StartDialogPart part, const char* text) = 0;
  // Empty when the part has no text.
  virtual void GetPartText(StartDialogPart part, char* buffer, size_t capacity) = 0;
  virtual void EnablePart(StartDialogPart part, bool enable) = 0;
  // The start text (HTML) in the place of the log.
  virtual void ShowHtmlText(const char* html) = 0;
  // At the end of the run: what showing the start and license texts set up.
  virtual void ReleaseTextViews() = 0;
  // Offers a folder in the destination's list of choices.
  virtual void AddDestinationChoice(const char* folder) = 0;
  // Blocks until a window message is waiting (or a short while has passed);
  // used by loops that pump until the user acts.
  virtual void WaitForMessage() = 0;
  // Queues a press of a button for the start dialog; it is handled from the
  // dialog's message loop after the current handler has returned.
  virtual void PressButton(StartDialogPart button) = 0;
  virtual bool BrowseForFolder(char* path, size_t capacity) = 0;
  // An empty title keeps the dialog's own caption.
  virtual bool RunLicenseDialog(const char* title, const char* text) = 0;

 protected:
  // Never deleted through this interface: the hosts, stateless, stay constants.
  ~InstallerUi() = default;
};

// The process-wide installer interface; the silent one until a front end
// installs its own at start-up (null puts the silent one back).
InstallerUi& Ui();
void SetInstallerUi(InstallerUi* ui);
