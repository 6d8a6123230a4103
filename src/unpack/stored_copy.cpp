/*
 * Copies the packed input to the output in 64 KiB chunks, stopping when a read returns nothing
 * more.
 */
#include "unpack/stored_copy.h"

#include "support/memory.h"
#include "unpack/packed_stream.h"

namespace {
constexpr size_t kStoredChunk = 65536;
}

void CopyStored(PackedStream& io, uint64_t unpackedSize) {
  HeapBuffer<uint8_t> buffer(kStoredChunk);
  uint64_t remaining = unpackedSize;
  for (;;) {
    int n = io.ReadPacked(buffer.get(), kStoredChunk);
    if (n <= 0) break;
    // Once remaining reaches zero, later chunks are still read but add no output.
    uint64_t take = uint64_t(n) < remaining ? uint64_t(n) : remaining;
    io.WriteUnpacked(buffer.get(), size_t(take));
    remaining -= take;
  }
}
