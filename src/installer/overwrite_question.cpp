#include "installer/overwrite_question.h"

#include "errors/cancel_state.h"
#include "fs/file_system.h"
#include "installer/install_state.h"
#include "support/strings.h"
#include "ui/ui_host.h"

namespace {

char Replace(char* name) {
  ClearAttributes(name, nullptr);  // so that a read-only file can be replaced
  return 'Y';
}

}  // namespace

char AskOverwrite(char* name, uint64_t size, uint32_t dosTime, bool folderCase) {
  InstallState& state = GetInstallState();
  if (state.overwriteAll) return Replace(name);
  if (state.skipExisting) return 'N';
  OverwriteQuestion question = {name, size, dosTime, folderCase};
  char newName[kPathCapacity];
  newName[0] = 0;
  switch (Ui().AskOverwrite(question, newName, sizeof newName)) {
    case 'Y':
      return Replace(name);
    case 'A':
      state.overwriteAll = true;
      return Replace(name);
    case 'N':
      return 'N';
    case 'S':
      state.skipExisting = true;
      return 'N';
    case 'R':
      StrCopyTerminated(name, newName, kPathCapacity);
      return 'R';
    case 'C':
      SetCancelState(CancelState::Requested);
      return 'C';
    default:
      return 0;  // no answer: asked again
  }
}
