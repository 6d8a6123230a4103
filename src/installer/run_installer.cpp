#include "installer/run_installer.h"

#include "errors/error_state.h"
#include "feedback/cancel_state.h"
#include "feedback/messages.h"
#include "feedback/password_question.h"
#include "feedback/user_feedback.h"
#include "installer/command_line.h"
#include "installer/install_state.h"
#include "installer/installer_ui.h"
#include "installer/installation_flow.h"
#include "installer/temp_folder.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "support/memory.h"
#include "support/secrets.h"
#include "support/unicode.h"
#include "ui/localization.h"

namespace {
// Stateless, so a constant, like the silent hosts (feedback/user_feedback.cpp).
const InstallationFlow constantFlow{};
InstallationFlow& installationFlow = const_cast<InstallationFlow&>(constantFlow);
}

void StartUpInstaller() {
  InstallState& state = GetInstallState();
  InstallErrorReporting();
  // The lead-byte table of the ANSI code page is built first: path and text
  // scanning depends on it.
  bool leadBytes[256];
  bool isMultiByte = platform::GetLeadBytes(leadBytes);
  SetLeadBytes(leadBytes, isMultiByte);

  const char* commandLine = platform::GetCommandLineText();
  if (commandLine != nullptr) {
    ParseCommandLine(commandLine, state);
    platform::SetEnvVar("sfxcmd", commandLine);
  }
  // The elevated copy takes the password its first copy handed over.
  if (state.elevatedInstance && state.secretTicket[0] != 0)
    platform::TakeOfferedSecret(state.secretTicket, state.password, sizeof state.password);
  if (!platform::GetModulePath(state.modulePath, sizeof state.modulePath)) state.modulePath[0] = 0;
  platform::SetEnvVar("sfxname", state.modulePath);

  SetFatalExitHook(OnFatalExit);
  // The password of -P, and the first one typed, answer every password question;
  // both are wiped however the process ends.
  SetPasswordMemory(state.password, state.typedPassword, kPasswordCapacity);
  RegisterSecret(state.password, sizeof state.password);
  RegisterSecret(state.typedPassword, sizeof state.typedPassword);
  // Every message and dialog text from here on comes through the translation
  // that the module file may carry.
  LoadLocalization(state.modulePath);
  // The icon, the bitmap and the controls' libraries are the front end's: it
  // loads them when the start dialog runs.
  // The start and license text views are the front end's: made when a text
  // is first shown, released by CleanUpInstaller.
}

void RunStartDialog() { Ui().RunStartDialog(installationFlow); }

int CleanUpInstaller() {
  InstallState& state = GetInstallState();
  Ui().ReleaseTextViews();
  if (state.tempMode) RemoveTempFolder();
  SecureWipe(state.typedPassword, sizeof state.typedPassword);
  SecureWipe(state.password, sizeof state.password);
  // Every other password and key still held (the key cache among them).
  WipeRegisteredSecrets();
  state.comment.Free();
  state.commentLength = 0;
  state.scriptText.Free();
  state.licenseText.Free();

  if (CurrentExitCode() == EXIT_OK && GetCancelState() != CancelState::None) RecordError(EXIT_USER_BREAK);
  SetCancelState(CancelState::Closed);
  // The elevated copy did the installation: its outcome is the run's. (Ending
  // with this copy's 0 would report success for a copy that failed.)
  if (state.elevatedProcess != platform::kNoProcess) {
    platform::WaitForProcess(state.elevatedProcess);
    int copyCode = platform::ProcessExitCode(state.elevatedProcess);
    platform::CloseProcess(state.elevatedProcess);
    state.elevatedProcess = platform::kNoProcess;
    if (copyCode >= 0 && CurrentExitCode() == EXIT_OK) return copyCode;
  }
  return CurrentExitCode();
}

void RunInstaller() {
  StartUpInstaller();
  RunStartDialog();
  platform::ExitProcess(CleanUpInstaller());
}

void OnFatalExit() {
  InstallState& state = GetInstallState();
  InstallerUi& ui = Ui();
  state.finishedWithErrors = true;
  if (ui.HasStartDialog()) ui.SetPartText(StartDialogPart::InstallButton, LoadMessage(MSG_CLOSE));
  state.extracting = false;
  state.fatalExit = true;
  if (ui.HasStartDialog()) {
    ui.ShowStartDialog();
    // With nothing to read, Install (now Close) ends the dialog at once.
    if (state.commentLength == 0 && !LogStarted()) installationFlow.OnInstall();
    while (GetCancelState() != CancelState::Closed) {
      ui.WaitForMessage();
      Feedback().PumpMessages();
    }
  }
  if (state.tempMode) RemoveTempFolder();
}
