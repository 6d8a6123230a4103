#pragma once
// The overwrite question of an installation: the script's preset answer, the
// sticky "to all" answers, and the replace and rename dialogs of the front end.
// Both front ends implement AskOverwrite with AnswerOverwrite and differ only in
// how they show the two dialogs.
#include <cstddef>

#include "feedback/user_feedback.h"

// 'Y' (replace) after an Overwrite command of 1 or without a value, or after
// "Yes to all"; 'N' (keep) after Overwrite=2 or "No to all"; 0 when the user is
// to be asked (Overwrite=0, or none).
char PresetOverwriteAnswer();

// What the replace dialog ended with (its template's result values).
enum ReplaceChoice {
  kReplaceNotShown = 0,
  kReplaceYes = 1,
  kReplaceNo = 2,
  kReplaceYesToAll = 3,
  kReplaceRename = 4,
  kReplaceCancel = 5,
  kReplaceNoToAll = 6,
};
// The rename dialog can take at most this many bytes of a new name, terminator
// included (79 characters).
constexpr size_t kRenameCapacity = 80;

// The front end's dialogs. The rename dialog starts with `name` and, on OK,
// leaves the typed name in `newName` (at most capacity - 1 bytes).
using ReplaceDialog = int (*)(const OverwriteQuestion& question);
using RenameDialog = bool (*)(const char* name, char* newName, size_t capacity);

// The answer to the overwrite question (see UserFeedback::AskOverwrite): a
// preset or sticky answer without asking; otherwise the replace dialog, and the
// rename dialog after "Rename" (Cancel there asks again). "Cancel" requests the
// cancel and answers 'C'. A replace dialog that cannot be shown (no terminal,
// silent mode 1 on Linux) keeps the existing file and logs "Skipping".
char AnswerOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity, ReplaceDialog replace,
                     RenameDialog rename);
