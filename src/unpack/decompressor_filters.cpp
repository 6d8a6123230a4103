// Where the decoder meets the filter records: reading a record from the bit
// stream or from a PPM block, and the window flush that runs the pending
// filters over their blocks and writes their output in place of the blocks.
#include "unpack/decompressor.h"

#include "unpack/packed_stream.h"

// A record comes once per filtered block, far from every symbol: the readers
// are compiled for size (cold).
[[gnu::cold]] bool Decompressor::ReadFilterRecordFromBits() {
  filters.Prepare();
  uint8_t flags = uint8_t(reader.ReadBits(8));
  uint32_t length = (flags & 7) + 1u;
  if (length == 7) length = reader.ReadBits(8) + 7;
  else if (length == 8) length = reader.ReadBits(16);

  uint8_t* record = filters.RecordBuffer();
  for (uint32_t i = 0; i < length; i++) {
    if (reader.bytePos >= inputEnd - 1 && !RefillInput() && i + 1 < length) return false;
    uint8_t byte = uint8_t(reader.ReadBits(8));
    if (i < FILTER_RECORD_BUFFER) record[i] = byte;
  }
  filters.ZeroRecordTail(length < FILTER_RECORD_BUFFER ? length : FILTER_RECORD_BUFFER);
  return filters.AcceptRecord(flags, writePos, flushedPos);
}

[[gnu::cold]] bool Decompressor::ReadFilterRecordFromPpm() {
  filters.Prepare();
  int flags = DecodePpmByte();
  if (flags == -1) return false;
  uint32_t length = (uint32_t(flags) & 7) + 1u;
  if (length == 7) {
    int b = DecodePpmByte();
    if (b == -1) return false;
    length = uint32_t(b) + 7;
  } else if (length == 8) {
    int high = DecodePpmByte();
    if (high == -1) return false;
    int low = DecodePpmByte();
    if (low == -1) return false;
    length = uint32_t(high) * 256 + uint32_t(low);
  }

  uint8_t* record = filters.RecordBuffer();
  for (uint32_t i = 0; i < length; i++) {
    int byte = DecodePpmByte();
    if (byte == -1) return false;
    if (i < FILTER_RECORD_BUFFER) record[i] = uint8_t(byte);
  }
  filters.ZeroRecordTail(length < FILTER_RECORD_BUFFER ? length : FILTER_RECORD_BUFFER);
  return filters.AcceptRecord(uint8_t(flags), writePos, flushedPos);
}

void Decompressor::ClearFilters() { filters.ClearFilters(); }

// Loads the block into the machine at 0 (as one range when it wraps past the
// window end) and runs the invocation.
void Decompressor::RunFilterOnWindow(FilterEntry& entry) {
  FilterVm& vm = filters.vm;
  uint32_t start = entry.blockStart, end = (entry.blockStart + entry.blockLength) & kWindowMask;
  if (start < end || end == 0) {
    vm.LoadVmMemory(0, window.get() + start, entry.blockLength);
  } else {
    uint32_t firstPart = kWindowSize - start;
    vm.LoadVmMemory(0, window.get() + start, firstPart);
    vm.LoadVmMemory(firstPart, window.get(), end);
  }
  filters.RunInvocation(entry, writtenSize);
}

void Decompressor::FlushWindow() {
  GrowableArray<FilterEntry*>& pending = filters.pendingFilters;
  FilterVm& vm = filters.vm;
  uint32_t border = flushedPos;
  uint32_t available = (writePos - border) & kWindowMask;

  for (size_t i = 0; i < pending.size(); i++) {
    FilterEntry* entry = pending[i];
    if (entry == nullptr) continue;
    if (entry->nextWindow) {
      entry->nextWindow = false;
      continue;
    }
    const uint32_t blockStart = entry->blockStart, blockLength = entry->blockLength;
    if (((blockStart - border) & kWindowMask) >= available) continue;  // not started yet
    if (border != blockStart) {
      WriteWindowRange(border, blockStart);
      border = blockStart;
      available = (writePos - border) & kWindowMask;
    }
    if (blockLength > available) {
      // Not complete yet: write up to it and wait for the rest.
      for (size_t j = i; j < pending.size(); j++)
        if (pending[j] != nullptr) pending[j]->nextWindow = false;
      flushedPos = border;
      return;
    }

    RunFilterOnWindow(*entry);
    const uint8_t* output = vm.Output(entry->program);
    uint32_t outputLength = entry->program.outputLength;
    DeleteObject(entry);
    pending[i] = nullptr;

    // Chained filters: the next invocation on the same block takes this output.
    while (i + 1 < pending.size()) {
      FilterEntry* next = pending[i + 1];
      if (next == nullptr || next->blockStart != blockStart || next->blockLength != outputLength || next->nextWindow)
        break;
      vm.LoadVmMemory(0, output, outputLength);
      filters.RunInvocation(*next, writtenSize);
      output = vm.Output(next->program);
      outputLength = next->program.outputLength;
      DeleteObject(next);
      pending[++i] = nullptr;
    }

    // Nothing goes past the declared size. A filter that would write beyond it
    // is damaged data (one 3 KiB entry could otherwise fill a disk); decoding
    // stops at the next flush check.
    if (outputLength > unpackedSize - (writtenSize < unpackedSize ? writtenSize : unpackedSize))
      outputOverrun = true;
    WriteDecoded(output, outputLength);
    border = (blockStart + blockLength) & kWindowMask;
    available = (writePos - border) & kWindowMask;
  }
  WriteWindowRange(border, writePos);
  flushedPos = writePos;
}
