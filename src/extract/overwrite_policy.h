#pragma once
// What happens when something already exists under an entry's output name.
#include <cstdint>

#include "support/wide.h"

struct ExtractOptions;
class DiskFile;

// With `file`: creates the output (create-always, read and write) once the name
// is free or the existing file may be replaced; false when the user declined
// (`userDeclined` set) or the file cannot be created. Without `file` (a folder
// entry blocked by a file): removes the existing file when that is allowed.
// `name` (1024 bytes) may be rewritten when the user renames the entry, which
// also empties `wideName`. The question is the user feedback's AskOverwrite
// (feedback/user_feedback.h): 'Y' replaces (the existing file's attributes
// cleared), 'N' skips the entry, 'R' renames it, 'C' cancels the installation;
// any other letter asks again.
bool CreateOutput(ExtractOptions& options, DiskFile* file, char* name, WideChar* wideName, uint64_t size,
                  uint32_t dosTime, bool* userDeclined);
