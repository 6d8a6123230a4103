#include "installer/overwrite_question.h"

#include "installer/install_state.h"

char PresetOverwriteAnswer() {
  const InstallState& state = GetInstallState();
  if (state.overwriteAll) return 'Y';
  if (state.skipExisting) return 'N';
  return 0;
}
