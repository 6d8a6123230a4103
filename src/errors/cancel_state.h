#pragma once
// Whether the user asked to stop. Kept here, below the installer, because the
// cancel check of long operations and the error messages read it.

enum class CancelState { None = 0, Requested = 1, Closed = 2 };

CancelState GetCancelState();
void SetCancelState(CancelState state);
