#include "feedback/user_feedback.h"

#include "feedback/silent_feedback.h"

namespace {

SilentFeedback silentFeedback;
UserFeedback* currentFeedback = &silentFeedback;

}  // namespace

UserFeedback& Feedback() { return *currentFeedback; }

void SetFeedback(UserFeedback* feedback) { currentFeedback = feedback != nullptr ? feedback : &silentFeedback; }
