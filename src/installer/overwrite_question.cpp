/*
 * Decides whether an existing file is overwritten ('Y'), skipped ('N'), renamed ('R') or the run
 * cancelled ('C'). Yes to all and No to all set a flag in the install state; PresetOverwriteAnswer
 * returns that flag's answer for every later file without asking.
 */
#include "installer/overwrite_question.h"

#include "feedback/cancel_state.h"
#include "feedback/messages.h"
#include "installer/install_state.h"

char PresetOverwriteAnswer() {
  const InstallState& state = GetInstallState();
  if (state.overwriteAll) return 'Y';
  if (state.skipExisting) return 'N';
  return 0;
}

char AnswerOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity, ReplaceDialog replace,
                     RenameDialog rename) {
  InstallState& state = GetInstallState();
  // The loop repeats only after a rename that was cancelled or left empty.
  for (;;) {
    // overwriteAll wins when both flags are set.
    if (char preset = PresetOverwriteAnswer()) return preset;
    switch (replace(question)) {
      case kReplaceYesToAll:
        state.overwriteAll = true;
        return 'Y';
      case kReplaceYes:
        return 'Y';
      case kReplaceNoToAll:
        state.skipExisting = true;
        return 'N';
      case kReplaceNo:
        return 'N';
      case kReplaceRename:
        // Cancel in the rename dialog (or no name typed) asks again.
        if (rename(question.name, newName, capacity < kRenameCapacity ? capacity : kRenameCapacity) &&
            newName[0] != 0)
          return 'R';
        break;
      case kReplaceCancel:
        SetCancelState(CancelState::Requested);
        return 'C';
      default:
        // Nobody can be asked: asking again would never end.
        ShowExtractingFile(question.name, true);  // "Skipping <name>"
        return 'N';
    }
  }
}
