// Where the decoder meets the filter records. Filters are not built into the
// module yet: every record is rejected, which stops decoding (the file's CRC
// check then reports it), and the window flush writes the window unchanged.
#include "unpack/decompressor.h"

bool Decompressor::ReadFilterRecordFromBits() { return false; }

bool Decompressor::ReadFilterRecordFromPpm() { return false; }

void Decompressor::ClearFilters() {}

void Decompressor::FlushWindow() {
  WriteWindowRange(flushedPos, writePos);
  flushedPos = writePos;
}
