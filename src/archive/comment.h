#pragma once
// The archive comment, which is the installer's script: the text of the "CMT"
// service block after the main block, stored or packed, 8-bit or UTF-16.
#include <cstdint>

#include "support/growable_array.h"
#include "support/memory.h"

class ArchiveReader;

// Reads the comment of the archive in the file `name` (the module's own file).
// On success `text` holds the comment followed by one NUL and `length` its
// length without the NUL; without a comment both stay as they were. Problems
// with the archive itself are reported by the reader; a damaged comment sets
// exit code 3 and yields nothing.
void ReadModuleComment(const char* name, HeapBuffer<char>* text, int32_t* length);

// The comment of an open, identified archive; false when it has none. The
// reader's file position is kept.
bool ReadComment(ArchiveReader& reader, GrowableArray<uint8_t>* comment);

// The text of the comment block the reader stands on, as 8-bit text in the
// ANSI code page (UTF-16 is converted); returns its length, 0 when unreadable.
int ReadCommentData(ArchiveReader& reader, GrowableArray<uint8_t>* comment);
