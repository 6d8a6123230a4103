#pragma once
// The copy of stored data (method 0x30): packed bytes are the data itself.
#include <cstdint>

class PackedStream;

// Copies from the packed input to the output in 64 KiB chunks, writing exactly
// `unpackedSize` bytes even when more packed data follows.
void CopyStored(PackedStream& io, uint64_t unpackedSize);
