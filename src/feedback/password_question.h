#pragma once
// The password question of a run, asked by the archive reader for encrypted
// headers and by the extraction for an encrypted file. A password given on the
// command line answers it without a dialog; otherwise the front end's password
// dialog asks, and the first non-empty password typed answers every later
// question of either kind.
#include <cstddef>

#include "feedback/user_feedback.h"

// Where the process keeps its passwords: `password` holds the one given with -P
// or the first one typed, `typedPassword` what was typed into the dialog; both
// have `capacity` bytes. The installer hands over its record's buffers at
// start-up. Without them (nulls) every question goes to the dialog and nothing
// is remembered.
void SetPasswordMemory(char* password, char* typedPassword, size_t capacity);

// Puts the password into `output` (`capacity` bytes, at most capacity - 1
// characters) and returns whether it is non-empty. Cancel in the dialog empties
// the output and asks the running work to stop (the cancel state becomes
// Requested); a dialog that cannot be shown, or an empty password confirmed,
// gives false without a cancel.
bool AskPassword(PasswordKind kind, const char* name, char* output, size_t capacity);
