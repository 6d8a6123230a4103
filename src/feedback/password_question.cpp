/*
 * Answers a password question from the remembered password, then from an answer already typed, and
 * only then from the front end's dialog. SetPasswordMemory installs the process buffers that
 * AskPassword reads and fills. Any non-empty answer is copied into the remembered buffer, so later
 * questions of either kind skip the dialog.
 */
#include "feedback/password_question.h"

#include "feedback/cancel_state.h"
#include "support/limits_and_versions.h"
#include "support/memory.h"
#include "support/strings.h"

namespace {

char* rememberedPassword = nullptr;
char* typedPassword = nullptr;
size_t memoryCapacity = 0;

}  // namespace

void SetPasswordMemory(char* password, char* typed, size_t capacity) {
  // All three or nothing: one null or a zero capacity leaves no memory at all.
  bool complete = password != nullptr && typed != nullptr && capacity > 0;
  rememberedPassword = complete ? password : nullptr;
  typedPassword = complete ? typed : nullptr;
  memoryCapacity = complete ? capacity : 0;
}

bool AskPassword(PasswordKind kind, const char* name, char* output, size_t capacity) {
  if (capacity == 0) return false;
  if (rememberedPassword != nullptr && rememberedPassword[0] != 0) {
    StrCopyTerminated(output, rememberedPassword, capacity);
    return output[0] != 0;
  }

  char localTyped[kPasswordCapacity] = {};
  char* typed = typedPassword != nullptr ? typedPassword : localTyped;
  size_t typedCapacity = typedPassword != nullptr ? memoryCapacity : sizeof localTyped;
  // A longer process buffer is still used only up to kPasswordCapacity bytes.
  if (typedCapacity > kPasswordCapacity) typedCapacity = kPasswordCapacity;

  bool answered = true;
  if (typed[0] == 0) {
    switch (Feedback().RunPasswordDialog(kind, name != nullptr ? name : "", typed, typedCapacity)) {
      case PasswordDialogResult::Ok:
        // The dialog may fill every byte, so the last one is forced to the terminator.
        typed[typedCapacity - 1] = 0;
        break;
      case PasswordDialogResult::Cancelled:
        SetCancelState(CancelState::Requested);
        answered = false;
        break;
      case PasswordDialogResult::NotShown:
        answered = false;
        break;
    }
  }
  if (answered) {
    StrCopyTerminated(output, typed, capacity);
  } else {
    // An emptied typed buffer makes the next question show the dialog again.
    typed[0] = 0;
    output[0] = 0;
  }
  if (output[0] != 0 && rememberedPassword != nullptr) StrCopyTerminated(rememberedPassword, output, memoryCapacity);
  SecureWipe(localTyped, sizeof localTyped);
  return output[0] != 0;
}
