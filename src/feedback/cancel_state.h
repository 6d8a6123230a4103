#pragma once
// Whether the user asked to stop. Kept with the user feedback, below the error
// layer, because the questions set it and the cancel check of long operations
// and the error messages read it.

enum class CancelState { None = 0, Requested = 1, Closed = 2 };

CancelState GetCancelState();
void SetCancelState(CancelState state);
