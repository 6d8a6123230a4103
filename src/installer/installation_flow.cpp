#include "installer/installation_flow.h"

#include <cstring>

#include "archive/comment.h"
#include "errors/error_state.h"
#include "extract/extraction_driver.h"
#include "feedback/cancel_state.h"
#include "feedback/messages.h"
#include "feedback/user_feedback.h"
#include "fs/disk_file.h"
#include "fs/file_system.h"
#include "fs/path_names.h"
#include "installer/destination_path.h"
#include "installer/install_state.h"
#include "installer/license_step.h"
#include "installer/script.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "support/memory.h"
#include "support/strings.h"

namespace {

constexpr size_t kStartTextCapacity = 2048;

// Whether the destination can be installed into: creates it with every missing
// folder above it, makes it the current folder and, where the system wants it
// and this is the first copy, proves that a file can be created there. `denied`
// tells whether the cause was a lack of rights (which an elevated copy may not
// have).
bool CheckDestination(const char* destination, const InstallState& state, bool* denied) {
  using namespace platform;
  *denied = false;
  char folder[kPathCapacity];
  StrCopyTerminated(folder, destination, sizeof folder);
  ToBackslashes(folder);
  if (!CreatePathDirs(folder, nullptr, false)) {
    // An existing folder fails here too, with another error.
    uint32_t error = LastError();
    if (error == kErrorAccessDenied || error == kErrorPathNotFound) *denied = true;
  }
  bool usable = SetCurrentDir(folder, nullptr);
  if (!usable && LastError() == kErrorAccessDenied) *denied = true;
  if (usable && SupportsWriteAccessTest() && !state.elevatedInstance) {
    char testName[kPathCapacity];
    FormatString(testName, sizeof testName, "__tmp_kov_sfx_access_check_%u", unsigned(TickCount()));
    DiskFile test;
    test.reportErrors = false;
    usable = test.Create(testName, nullptr);  // destroying it closes and deletes the file
    if (!usable && LastError() == kErrorAccessDenied) *denied = true;
  }
  return usable;
}

void ReportInaccessibleDestination(const char* destination) {
  char text[kPathCapacity];
  FormatString(text, sizeof text, "\"%s\"\n%s", destination, LoadMessage(MSG_FOLDER_NOT_ACCESSIBLE));
  RecordError(EXIT_WARNING);
  Feedback().ShowMessageBox(text, LoadMessage(MSG_ERROR), MessageBoxKind::ExclamationOk);
  AddErrorMessageCount(1);
}

// Starts this module again with the rights to write to the destination; this
// copy then only waits for it. A password typed into this copy never goes on
// the new copy's command line, where every process of the user could read it:
// the copy takes it out of this process (-elk with the channel's ticket). One
// given with -p came on a command line and goes on as it came.
bool RestartElevated(const char* destination, InstallState& state) {
  using namespace platform;
  bool handOver = state.typedPassword[0] != 0;
  char ticket[kSecretTicketCapacity] = {};
  if (handOver && !OfferSecret(state.password, ticket, sizeof ticket)) return false;
  char parameters[kPathCapacity];
  FormatString(parameters, sizeof parameters, "-el -s2 \"-d%s\" \"-p%s\" \"-sp%s\"%s%s", destination,
               handOver ? "" : state.password, state.setupParameters, handOver ? " -elk" : "", ticket);
  ProcessHandle copy;
  bool started = StartElevatedCopy(parameters, &copy);
  SecureWipe(parameters, sizeof parameters);
  if (!started) return false;
  WaitUntilIdle(copy, 10000);
  SleepMilliseconds(500);
  state.elevatedProcess = copy;
  return true;
}

// The closing message of a run with errors depends on what went wrong.
int SummaryMessageFor(int exitCode) {
  if (exitCode == EXIT_CREATE) return MSG_CANNOT_CREATE_FILES;
  if (exitCode == EXIT_CRC) return MSG_FILES_CORRUPT;
  return MSG_ERRORS_ENCOUNTERED;
}

void ShowOutcome() {
  InstallState& state = GetInstallState();
  if (ErrorMessageCount() > 0 && GetCancelState() == CancelState::None) {
    state.finishedWithErrors = true;
    Ui().SetPartText(StartDialogPart::InstallButton, LoadMessage(MSG_CLOSE));
    Feedback().ShowMessageBox(LoadMessage(SummaryMessageFor(CurrentExitCode())), LoadMessage(MSG_ERROR),
                        MessageBoxKind::ExclamationOk);
    return;  // the dialog stays open with its log until Close or Cancel
  }
  Ui().EndStartDialog(1);
}

}  // namespace

void BuildDefaultStartText(char* out, size_t capacity) {
  if (capacity == 0) return;
  out[0] = 0;
  size_t length = 0;
  for (int id = MSG_START_TEXT_FIRST; id <= MSG_START_TEXT_LAST; id++) {
    const char* piece = LoadMessage(id);
    size_t n = std::strlen(piece);
    if (length + 1 + n + 1 > capacity) break;
    out[length++] = ' ';
    std::memcpy(out + length, piece, n + 1);
    length += n;
  }
}

void InstallationFlow::OnInitialize() {
  InstallState& state = GetInstallState();
  InstallerUi& ui = Ui();

  char folder[kPathCapacity];
  if (state.destinationPath[0] != 0) StrCopyTerminated(folder, state.destinationPath, sizeof folder);
  else if (!platform::GetCurrentDir(folder, sizeof folder)) folder[0] = 0;
  ui.SetPartText(StartDialogPart::Destination, folder);

  SetLogStarted(false);
  // Problems with the archive found here are logged, which keeps the default
  // start text from being shown.
  ReadModuleComment(state.modulePath, &state.comment, &state.commentLength);
  const char* script = state.commentLength > 0 ? state.comment.get() : nullptr;
  ProcessScript(script, ScriptPass::Settings);

  if (!LogStarted()) {
    char startText[kStartTextCapacity];
    BuildDefaultStartText(startText, sizeof startText);
    if (state.silentMode == 0) ui.ShowHtmlText(startText);
  }
  if (script != nullptr) {
    ProcessScript(script, ScriptPass::Dialog);
    if (state.scriptText && state.silentMode == 0) ui.ShowHtmlText(state.scriptText.get());
    state.scriptText.Free();
    if (state.silentMode != 1 && !RunLicenseStep(script)) {
      SetCancelState(CancelState::Requested);
      ui.EndStartDialog(1);
      return;
    }
    ProcessScript(script, ScriptPass::TempFolder);  // its question may end the dialog
  }

  if (state.silentMode == 2) ui.EnablePart(StartDialogPart::Destination, false);
  if (state.tempMode) {
    ui.EnablePart(StartDialogPart::Browse, false);
    ui.EnablePart(StartDialogPart::Destination, false);
  }
  if (state.silentMode != 0 && GetCancelState() == CancelState::None) {
    // Silent mode 1 installs before the dialog is ever shown; the others show
    // the dialog first and start from its message loop.
    if (state.silentMode == 1) {
      OnInstall();
    } else {
      // A dialog not yet visible would be shown only once its queue is first
      // empty, and the posted click comes before that: shown here, it stays in
      // sight (with its Cancel button) while the files extract.
      ui.ShowStartDialog();
      ui.PressButton(StartDialogPart::InstallButton);
    }
  }
}

void InstallationFlow::OnInstall() {
  InstallState& state = GetInstallState();
  InstallerUi& ui = Ui();

  char destination[kPathCapacity];
  ui.GetPartText(StartDialogPart::Destination, destination, sizeof destination);

  if (state.finishedWithErrors) {  // the button reads "Close"
    if (state.fatalExit) SetCancelState(CancelState::Closed);
    ui.EndStartDialog(1);
    return;
  }
  if (state.fatalExit) {
    SetCancelState(CancelState::Closed);
    ShowOutcome();
    return;
  }
  if (ErrorMessageCount() == 0) ui.SetPartText(StartDialogPart::Log, "");

  bool denied;
  if (!CheckDestination(destination, state, &denied)) {
    if (state.elevatedInstance) denied = false;  // the elevated copy never restarts again
    // A refused elevation is reported like any other failure.
    if (!denied || !RestartElevated(destination, state)) ReportInaccessibleDestination(destination);
    ui.EndStartDialog(0);
    return;
  }
  SaveDestinationPath(destination);

  state.extracting = true;
  ui.EnablePart(StartDialogPart::Browse, false);
  ui.EnablePart(StartDialogPart::Destination, false);
  ui.EnablePart(StartDialogPart::InstallButton, false);

  ProcessScript(state.comment.get(), ScriptPass::PreSetup);
  ProcessScript(state.comment.get(), ScriptPass::Delete);
  RunExtraction(state.modulePath);
  ProcessScript(state.comment.get(), ScriptPass::Shortcuts);
  if (GetCancelState() == CancelState::None && ErrorMessageCount() == 0 &&
      state.elevatedProcess == platform::kNoProcess)
    ProcessScript(state.comment.get(), ScriptPass::Setup);

  ui.EnablePart(StartDialogPart::InstallButton, true);
  state.extracting = false;
  ShowOutcome();
}

void InstallationFlow::OnCancel() {
  InstallState& state = GetInstallState();
  if (state.extracting) SetCancelState(CancelState::Requested);
  // While an extraction that has logged errors runs, Cancel only asks it to
  // stop, and the dialog stays with its log.
  if (!state.extracting || ErrorMessageCount() == 0) {
    SetCancelState(CancelState::Closed);
    Ui().EndStartDialog(0);
  }
}

void InstallationFlow::OnBrowse() {
  char folder[kPathCapacity];
  Ui().GetPartText(StartDialogPart::Destination, folder, sizeof folder);
  if (Ui().BrowseForFolder(folder, sizeof folder)) Ui().SetPartText(StartDialogPart::Destination, folder);
}
