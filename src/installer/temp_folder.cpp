#include "installer/temp_folder.h"

#include "feedback/cancel_state.h"
#include "feedback/user_feedback.h"
#include "installer/install_state.h"
#include "installer/installer_ui.h"

// The temporary folder itself is not made yet: choosing it is recorded in the
// install record ("tempfolder choose") and the destination stays as it was;
// nothing is removed at the end.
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
