#include "installer/temp_folder.h"

#include "feedback/cancel_state.h"
#include "feedback/user_feedback.h"
#include "installer/install_state.h"
#include "installer/installer_ui.h"

// Planned: choose (and create) the temporary folder, and remove it at the end.
// Until then choosing it is recorded in the install record ("tempfolder
// choose"), the destination stays as it was, and nothing is removed.
void ChooseTempFolder() { RecordPendingAction("tempfolder", "choose"); }

bool AskTempModeQuestion(const char* question, const char* title) {
  if (Feedback().ShowMessageBox(question, title, MessageBoxKind::QuestionYesNo) == MessageBoxResult::Yes) return true;
  InstallState& state = GetInstallState();
  state.tempModeDeclined = true;
  SetCancelState(CancelState::Requested);
  Ui().EndStartDialog(1);
  return false;
}

void RemoveTempFolder() {}
