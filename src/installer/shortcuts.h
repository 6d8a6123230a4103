#pragma once
// The script's Shortcut command.
#include "platform/shell.h"
#include "support/limits_and_versions.h"

// What a Shortcut command makes, before the kind's folder is looked up.
struct ShortcutPlan {
  platform::ShortcutFolder folder;
  char target[kPathCapacity];     // full path
  char arguments[kPathCapacity];  // empty when none
  char subfolder[kPathCapacity];  // the command's folder part; may be empty
  char linkName[kPathCapacity];   // file name, ending in ".lnk"
};

// Derives the plan from the command's six value parts (kind, source, folder,
// description, name, icon): the source is split into the target and its
// arguments at the longest prefix that names an existing file or folder (at a
// space, or also at a slash where `slashSplits`: Windows, where a slash starts
// an option), or at the closing quote of a quoted source.
void PlanShortcut(const char* const parts[6], bool slashSplits, ShortcutPlan* plan);

// Creates the shortcut described by the command's six value parts.
void ApplyShortcutCommand(const char* const parts[6]);
