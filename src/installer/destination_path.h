#pragma once
// Where the destination folder comes from besides -D and the current folder:
// the script's Path command (a folder below the program-files folder, or an
// absolute or relative one) and the folder remembered from an earlier
// installation of the same package (SavePath).
#include <cstddef>

// The Path command's folder for `value` (already expanded) into `out`
// (`capacity` bytes, 1024 at least); false when the command does nothing (a
// value of 1024 characters or more).
bool ResolveScriptPath(const char* value, char* out, size_t capacity);

// The whole Path command: the folder, the remembered one instead when there is
// one, the destination field and its list of choices.
void ApplyPathCommand(const char* value);

// With SavePath: replaces `path` (1024 bytes) by the folder remembered for it.
void LoadSavedPath(char* path);

// With SavePath and a Path command: remembers `destination` for the script's
// folder. Called once the destination has proven usable.
void SaveDestinationPath(const char* destination);

// The name under which the folder for `path` is remembered: the path with
// every ":", "\" and "/" replaced by "%".
void SavedPathValueName(const char* path, char* out, size_t capacity);
