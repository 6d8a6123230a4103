#include "feedback/user_feedback.h"

#include "feedback/silent_feedback.h"

namespace {

// The hosts hold no state, so they are constants: the module then has no
// initialized writable data at all, which saves its file a section (512
// bytes). Called through a non-const reference, they change nothing.
const SilentFeedback silentFeedback{};
UserFeedback* currentFeedback = nullptr;  // none set: the silent one

}  // namespace

UserFeedback& Feedback() {
  return currentFeedback != nullptr ? *currentFeedback : const_cast<SilentFeedback&>(silentFeedback);
}

void SetFeedback(UserFeedback* feedback) { currentFeedback = feedback; }
