#pragma once
// The script's Shortcut command.

// Creates the shortcut described by the command's six value parts: kind,
// source, folder, description, name, icon.
void ApplyShortcutCommand(const char* const parts[6]);
