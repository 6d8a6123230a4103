#include "feedback/user_feedback.h"

namespace {

UserFeedback silentFeedback;
UserFeedback* currentFeedback = &silentFeedback;

}  // namespace

UserFeedback& Feedback() { return *currentFeedback; }

void SetFeedback(UserFeedback* feedback) { currentFeedback = feedback != nullptr ? feedback : &silentFeedback; }
