/*
 * One process-wide value, None until SetCancelState changes it.
 */
#include "feedback/cancel_state.h"

namespace {
CancelState cancelState = CancelState::None;
}

CancelState GetCancelState() { return cancelState; }

void SetCancelState(CancelState state) { cancelState = state; }
