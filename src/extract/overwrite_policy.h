#pragma once
// What happens when something already exists under an entry's output name.
#include <cstdint>

#include "support/wide.h"

struct ExtractOptions;
class DiskFile;

// Names are relative to the output root (fs/output_files.h), and a link in
// place of a name is an existing file. With `file`: creates the output, a new
// file under a temporary name beside the target (DiskFile::CreateTemporaryOutput),
// once the name is free or the existing file may be replaced; the existing file
// stays untouched until the output is committed over it. False when the user
// declined (`userDeclined` set) or the file cannot be created (also when a folder
// holds the name). Without `file` (a folder entry blocked by a file or link):
// removes it when that is allowed. `name` (1024 bytes) may be rewritten when the
// user renames the entry, which also empties `wideName`. The question is the
// user feedback's AskOverwrite (feedback/user_feedback.h): 'Y' replaces, 'N'
// skips the entry, 'R' renames it, 'C' cancels the installation; any other
// letter asks again.
bool CreateOutput(ExtractOptions& options, DiskFile* file, char* name, WideChar* wideName, uint64_t size,
                  uint32_t dosTime, bool* userDeclined);
