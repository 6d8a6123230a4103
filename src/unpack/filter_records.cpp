/*
 * Turns filter records into a table of filter programs and an ordered list of pending invocations,
 * and runs one invocation at a time on the filter machine. A record picks a filter by number or
 * reuses the last one, places its block relative to the write position, and may set registers and
 * global data. A new number also carries bytecode, which the machine prepares once into the table
 * entry. Each invocation points at its parent's prepared instructions. The parent's global data
 * past the fixed area carries state between runs: RunInvocation copies it in before a run and
 * takes it back after.
 */
#include "unpack/filter_records.h"

#include <cstring>

#include "support/memory.h"
#include "unpack/lz_constants.h"

namespace {

// Record flag bits.
constexpr uint8_t RF_FILTER_NUMBER = 0x80;  // a filter number follows (else the last one)
constexpr uint8_t RF_START_258 = 0x40;      // the block starts 258 bytes further
constexpr uint8_t RF_BLOCK_LENGTH = 0x20;   // a block length follows (else the filter's last one)
constexpr uint8_t RF_REGISTERS = 0x10;      // a register mask and registers follow
constexpr uint8_t RF_GLOBAL_DATA = 0x08;    // global data follows

constexpr uint32_t kMaxProgramSize = 0x10000;

void PutWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Grows a byte list to `size`, zero-filling what is new.
void GrowZeroed(GrowableArray<uint8_t>& bytes, size_t size) {
  size_t old = bytes.size();
  // Never shrinks: a size at or below the current one leaves the array as it is.
  if (size <= old) return;
  bytes.Resize(size);
  std::memset(bytes.data() + old, 0, size - old);
}

}  // namespace

void FilterState::ClearFilters() {
  for (FilterEntry* entry : filterTable) DeleteObject(entry);
  for (FilterEntry* entry : pendingFilters) DeleteObject(entry);
  filterTable.Clear();
  pendingFilters.Clear();
  lastBlockLengths.Clear();
  lastFilterNumber = 0;
}

void FilterState::Prepare() {
  vm.Allocate();
  recordReader_.Allocate();
}

void FilterState::ZeroRecordTail(uint32_t copied) {
  // The bit reader may read up to kSlack bytes past the copied record, and these read as zeros
  // rather than as bytes left over from an earlier record.
  std::memset(recordReader_.Buffer() + copied, 0, BitReader::kSlack);
}

bool FilterState::Schedule(FilterEntry* invocation) {
  // Pending invocations keep their order; the new one follows them all.
  size_t used = 0;
  // The list is compacted in place, and live entries keep their order. Example: [A, null, B]
  // becomes [A, B, null] with used 2, so the new invocation takes slot 2 and the list does not
  // grow. A slot is added only when no slot is null.
  for (size_t i = 0; i < pendingFilters.size(); i++)
    if (pendingFilters[i] != nullptr) pendingFilters[used++] = pendingFilters[i];
  for (size_t i = used; i < pendingFilters.size(); i++) pendingFilters[i] = nullptr;
  if (used >= kMaxPendingFilters) return false;
  if (used == pendingFilters.size()) pendingFilters.Push(nullptr);
  pendingFilters[used] = invocation;
  return true;
}

bool FilterState::AcceptRecord(uint8_t flags, uint32_t writePos, uint32_t flushedPos) {
  BitReader& r = recordReader_;
  r.Reset();

  uint32_t number = lastFilterNumber;
  // The number is stored plus one: 0 clears every filter and restarts at filter 0, and any other v
  // names filter v-1.
  if (flags & RF_FILTER_NUMBER) {
    uint32_t v = r.ReadVarNumber();
    if (v == 0) {
      ClearFilters();
      number = 0;
    } else {
      number = v - 1;
    }
  }
  // A number may name an existing filter or the next free one. With 3 filters, 0 to 2 reuse a
  // program, 3 defines a new one and 4 is rejected. lastBlockLengths grows in step with the table.
  if (number > filterTable.size() || number > lastBlockLengths.size()) return false;
  lastFilterNumber = number;
  const bool isNew = number == filterTable.size();
  if (isNew) {
    if (number > MAX_FILTER_NUMBER) return false;
    filterTable.Push(NewObject<FilterEntry>());
    lastBlockLengths.Push(0);  // a first record without a length gets 0
  } else {
    // Each reuse counts one more execution, and the invocation passes this count in register 5 and
    // in the global data.
    filterTable[number]->executionCount++;
  }
  FilterEntry& parent = *filterTable[number];

  // The invocation is scheduled only once the whole record has been accepted.
  FilterEntry* invocation = NewObject<FilterEntry>();
  FilterEntry& inv = *invocation;
  inv.parentNumber = number;
  inv.executionCount = parent.executionCount;

  uint32_t start = r.ReadVarNumber();
  // The start is an offset from the write position, wrapped to the window. Example: a stored start
  // of 10 with RF_START_258 lands 268 bytes past writePos.
  if (flags & RF_START_258) start += 258;
  inv.blockStart = (start + writePos) & kWindowMask;
  inv.blockLength = (flags & RF_BLOCK_LENGTH) ? r.ReadVarNumber() : lastBlockLengths[number];
  // While bytes between flushedPos and writePos are still unflushed, an offset that reaches the
  // distance from writePos around to flushedPos puts the block start among those unflushed bytes.
  // FlushWindow would take that block as already written, so the flag makes it skip the entry
  // once.
  inv.nextWindow = flushedPos != writePos && start >= ((flushedPos - writePos) & kWindowMask);
  lastBlockLengths[number] = inv.blockLength;

  uint32_t* regs = inv.program.initialRegisters;
  for (int i = 0; i < 7; i++) regs[i] = 0;
  regs[3] = VM_GLOBAL_ADDRESS;
  regs[4] = inv.blockLength;
  regs[5] = inv.executionCount;
  if (flags & RF_REGISTERS) {
    uint32_t mask = r.ReadBits(7);
    for (int i = 0; i < 7; i++)
      if (mask & (1u << i)) regs[i] = r.ReadVarNumber();
  }

  bool accepted = true;
  if (isNew) {
    uint32_t size = r.ReadVarNumber();
    if (size == 0 || size >= kMaxProgramSize) {
      accepted = false;
    } else {
      HeapBuffer<uint8_t> code(size);
      for (uint32_t i = 0; i < size && accepted; i++) {
        // The read stops while at least 4 buffer bytes remain, so bytecode longer than the
        // buffered part of the record rejects the record.
        if (r.bytePos + 3 >= int32_t(FILTER_RECORD_BUFFER)) accepted = false;
        else code[i] = uint8_t(r.ReadBits(8));
      }
      if (accepted) vm.PrepareFilterProgram(code.get(), size, parent.program);
    }
  }

  if (accepted) {
    // The invocation shares the table entry's instructions instead of copying them, so this
    // pointer is valid only while that table entry exists.
    inv.program.sharedInstructions = &parent.program.instructions;
    size_t staticSize = parent.program.staticData.size();
    if (staticSize > 0 && staticSize < VM_GLOBAL_SIZE) inv.program.staticData.Append(parent.program.staticData.data(), staticSize);

    GrowZeroed(inv.program.globalData, VM_FIXED_GLOBAL_SIZE);
    uint8_t* global = inv.program.globalData.data();
    for (int i = 0; i < 7; i++) PutWord(global + 4 * i, regs[i]);
    PutWord(global + VM_GLOBAL_BLOCK_LENGTH, inv.blockLength);
    PutWord(global + VM_GLOBAL_EXECUTION_COUNT, inv.executionCount);

    if (flags & RF_GLOBAL_DATA) {
      uint32_t dataSize = 0;
      if (r.bytePos + 3 >= int32_t(FILTER_RECORD_BUFFER)) accepted = false;
      else dataSize = r.ReadVarNumber();
      if (dataSize > VM_MAX_KEPT_GLOBAL) accepted = false;
      if (accepted) {
        GrowZeroed(inv.program.globalData, VM_FIXED_GLOBAL_SIZE + dataSize);
        for (uint32_t i = 0; i < dataSize && accepted; i++) {
          if (r.bytePos + 3 >= int32_t(FILTER_RECORD_BUFFER)) accepted = false;
          else inv.program.globalData[VM_FIXED_GLOBAL_SIZE + i] = uint8_t(r.ReadBits(8));
        }
      }
    }
  }

  // When a record is rejected, only the invocation is freed. Changes already made to the table,
  // the execution count and lastBlockLengths remain.
  if (!accepted || !Schedule(invocation)) {
    DeleteObject(invocation);
    return false;
  }
  return true;
}

void FilterState::RunInvocation(FilterEntry& entry, uint64_t writtenSize) {
  FilterEntry& parent = *filterTable[entry.parentNumber];
  GrowableArray<uint8_t>& global = entry.program.globalData;

  // The filter's kept data from its last run follows the fixed 64 bytes.
  GrowableArray<uint8_t>& parentGlobal = parent.program.globalData;
  // The invocation's global data takes the parent's length. Bytes the record supplied past that
  // length are dropped, and those within it are overwritten by the parent's kept bytes.
  if (parentGlobal.size() > VM_FIXED_GLOBAL_SIZE) {
    GrowZeroed(global, parentGlobal.size());
    global.Resize(parentGlobal.size());
    std::memcpy(global.data() + VM_FIXED_GLOBAL_SIZE, parentGlobal.data() + VM_FIXED_GLOBAL_SIZE,
                parentGlobal.size() - VM_FIXED_GLOBAL_SIZE);
  }
  if (global.size() >= VM_FIXED_GLOBAL_SIZE) {
    // The 64-bit count of bytes written so far goes into register 6 (low half) and into two global
    // words (low and high).
    entry.program.initialRegisters[6] = uint32_t(writtenSize);
    PutWord(global.data() + VM_GLOBAL_WRITTEN_LOW, uint32_t(writtenSize));
    PutWord(global.data() + VM_GLOBAL_WRITTEN_HIGH, uint32_t(writtenSize >> 32));
  }

  vm.RunFilterProgram(entry.program);

  // What the program chose to keep goes back to the filter for its next run.
  if (global.size() > VM_FIXED_GLOBAL_SIZE) {
    GrowZeroed(parentGlobal, global.size());
    std::memcpy(parentGlobal.data() + VM_FIXED_GLOBAL_SIZE, global.data() + VM_FIXED_GLOBAL_SIZE,
                global.size() - VM_FIXED_GLOBAL_SIZE);
  } else {
    // A run that keeps nothing leaves the machine's global data empty, so the parent forgets its
    // kept bytes and the next run starts without them.
    parentGlobal.Clear();
  }
}
