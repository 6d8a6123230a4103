#pragma once
// The script's Delete command: removes what matches a mask in the destination
// folder (the current folder when the delete pass runs) before extraction.
#include <cstddef>

// Deletes the files and folders matching `mask`, relative to the current
// folder. Read-only files are deleted too; folders go with all their contents
// (never following a link out of them); an item that cannot be deleted is
// renamed to "<name>.<n>.tmp" and, where the system can, deleted when it next
// starts. A mask with wildcards never deletes a folder when the current folder
// is a root folder: the command stops there.
void RunDeleteCommand(const char* mask);

// Whether `folder` counts as a root folder ("C:\", "\\server\share", "/").
bool IsRootFolder(const char* folder);

// The first "<name>.<n>.tmp" (n = 0, 1, 2, ...) under which nothing exists,
// into `out` (`capacity` bytes); false when none was found.
bool FindAsideName(const char* name, char* out, size_t capacity);
