#include "installer/temp_folder.h"

#include <cstring>

#include "feedback/cancel_state.h"
#include "feedback/user_feedback.h"
#include "installer/install_state.h"
#include "installer/installer_ui.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "support/strings.h"

namespace {

// Gives up after this many names that are taken.
constexpr int kMostTempFolderNumbers = 100000;

}  // namespace

// The folder is created here, exclusively: a name that exists (anyone's file,
// folder or link) moves on to the next number, so no other process can put its
// own folder in place between the choice and the extraction.
void ChooseTempFolder() {
  using namespace platform;
  InstallState& state = GetInstallState();
  if (state.tempFolder[0] == 0) {
    char base[kPathCapacity];
    if (!GetTempFolder(base, sizeof base)) return;
    for (int n = 0; n < kMostTempFolderNumbers; n++) {
      char name[kPathCapacity];
      FormatString(name, sizeof name, "%s%s%d", base, "KovSFX", n);
      PrivateFolderResult made = MakePrivateFolder(name);
      if (made == PrivateFolderResult::Failed) return;
      if (made == PrivateFolderResult::Created) {
        StrCopyTerminated(state.tempFolder, name, sizeof state.tempFolder);
        break;
      }
    }
  }
  if (state.tempFolder[0] != 0) Ui().SetPartText(StartDialogPart::Destination, state.tempFolder);
}

bool AskTempModeQuestion(const char* question, const char* title) {
  if (Feedback().ShowMessageBox(question, title, MessageBoxKind::QuestionYesNo) == MessageBoxResult::Yes) return true;
  InstallState& state = GetInstallState();
  state.tempModeDeclined = true;
  // The folder made for the run goes at once, still empty: after No nothing
  // is left behind and nothing is removed later.
  if (state.tempFolder[0] != 0) platform::RemoveFolderTree(state.tempFolder, nullptr);
  state.tempFolder[0] = 0;
  SetCancelState(CancelState::Requested);
  Ui().EndStartDialog(1);
  return false;
}

// Only the folder this run created is removed, by its full path: a folder
// that merely has a name like it (the user's own, say, when the installer was
// started from it) is never touched. The current folder, which is the
// temporary folder after Install, moves to its parent first.
void RemoveTempFolder() {
  InstallState& state = GetInstallState();
  if (state.tempModeDeclined || state.tempFolder[0] == 0) return;
  char parent[kPathCapacity];
  if (platform::GetTempFolder(parent, sizeof parent)) platform::SetCurrentDir(parent, nullptr);
  platform::RemoveFolderTree(state.tempFolder, nullptr);
  state.tempFolder[0] = 0;
}
