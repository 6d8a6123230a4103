#pragma once
// The decoder's filter state: the table of filter programs, the ordered list of
// pending filter invocations, and the parsing of filter records. The window
// flush that runs the invocations is Decompressor::FlushWindow.
#include <cstdint>

#include "support/growable_array.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_vm.h"

// One record type in two roles: a table entry (a filter's prepared program and
// its kept global data) or a pending invocation (a block to filter with the
// parent's program).
struct FilterEntry {
  uint32_t blockStart = 0;
  uint32_t blockLength = 0;
  uint32_t executionCount = 0;
  bool nextWindow = false;  // the block lies one window cycle ahead
  uint32_t parentNumber = 0;
  FilterProgram program;
};

constexpr uint32_t MAX_FILTER_NUMBER = 1024;
// Invocations waiting for their blocks at one time. Packers schedule a few per
// window; a stream that schedules more is damaged (each one holds memory).
constexpr size_t kMaxPendingFilters = 8192;
// Record bytes beyond this are read from the stream but not parsed.
constexpr uint32_t FILTER_RECORD_BUFFER = BitReader::kBufferSize;

class FilterState {
 public:
  FilterState() = default;
  ~FilterState() { ClearFilters(); }
  FilterState(const FilterState&) = delete;
  FilterState& operator=(const FilterState&) = delete;

  // Empties the table, the pending list and the last block lengths.
  void ClearFilters();

  // Allocates the machine and the record reader on the first record.
  void Prepare();
  // Where the caller puts the first FILTER_RECORD_BUFFER record bytes before
  // calling AcceptRecord (the bytes after them read as zeros).
  uint8_t* RecordBuffer() { return recordReader_.Buffer(); }
  void ZeroRecordTail(uint32_t copied);

  // Parses a record whose bytes are in the record buffer and schedules its
  // invocation. Returns false when the record is rejected.
  bool AcceptRecord(uint8_t flags, uint32_t writePos, uint32_t flushedPos);

  // Runs an invocation whose block has been loaded into the machine's memory
  // at 0; `writtenSize` is what the file has output before the block. The
  // output is vm.Output(entry.program), entry.program.outputLength bytes.
  void RunInvocation(FilterEntry& entry, uint64_t writtenSize);

  GrowableArray<FilterEntry*> filterTable;
  GrowableArray<FilterEntry*> pendingFilters;  // null: an empty slot
  GrowableArray<uint32_t> lastBlockLengths;
  uint32_t lastFilterNumber = 0;
  FilterVm vm;

 private:
  // False when kMaxPendingFilters are already waiting.
  bool Schedule(FilterEntry* invocation);

  BitReader recordReader_;
};
