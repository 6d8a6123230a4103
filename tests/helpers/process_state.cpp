/*
 * Calls each module's reset from one place. Error reporting is installed before the error state is
 * reset, and the error-line count is zeroed by adding its negative.
 */
#include "helpers/process_state.h"

#include "errors/error_state.h"
#include "feedback/cancel_state.h"
#include "feedback/messages.h"
#include "feedback/password_question.h"
#include "installer/install_state.h"
#include "support/crc32.h"

void ResetProcessState() {
  InstallErrorReporting();
  InitCrc32Table();
  ResetErrorState();
  SetFatalExitHook(nullptr);
  SetCancelState(CancelState::None);
  AddErrorMessageCount(-ErrorMessageCount());
  SetLogStarted(false);
  SetPasswordMemory(nullptr, nullptr, 0);
  ResetInstallState();
}
