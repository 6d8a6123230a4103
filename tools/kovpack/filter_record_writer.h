#pragma once
// Filter records as the packer writes them into an LZ stream (the bytes after
// main symbol 257). The writer mirrors the decoder's filter table over one
// stream, so that a program is sent once and later records only name its
// number, and the number and block length are left out when they repeat.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovpack {

// A filter to run over one block of a file's decoded data.
struct FilterUse {
  uint32_t blockStart = 0;  // offset in the file
  uint32_t blockLength = 0;
  std::vector<uint8_t> bytecode;  // the program; identical bytecode is one table entry
  // R0..R6 values the record sets, for the registers whose bit is in the mask
  // (R3, R4, R5 and R6 otherwise get the decoder's defaults).
  std::array<uint32_t, 7> registers{};
  uint8_t registerMask = 0;
  std::vector<uint8_t> globalData;  // bytes after the fixed 64 of the global area, at most 8128
  bool clearTable = false;          // filter number value 0: the decoder empties its table first
};

class FilterRecordWriter {
 public:
  // A new stream: the decoder starts with an empty table.
  void Reset();
  // The record for `use`, to be placed where the decoder's output has reached
  // the block start (the record's start field is 0).
  std::vector<uint8_t> Record(const FilterUse& use);

  size_t TableSize() const { return programs_.size(); }

 private:
  std::vector<std::vector<uint8_t>> programs_;
  std::vector<uint32_t> lastLengths_;
  uint32_t lastNumber_ = 0;
};

// The record layout's limits.
constexpr uint32_t kMaxFilterNumber = 1024;
constexpr size_t kMaxFilterGlobalData = 8128;

}  // namespace kovpack
