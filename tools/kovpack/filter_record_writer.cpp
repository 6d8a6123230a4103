/*
 * Turns one FilterUse into a filter record: a flag byte that also carries the body length, zero to
 * two further length bytes, and a bit-packed body of variable-length numbers, program bytes and
 * global data. Record checks the table state (programs_, lastLengths_, lastNumber_) to leave out
 * the filter number, the block length and the program when the previous record or the table
 * already supplies them. It updates that state once the record is assembled, so records must be
 * produced in the order the decoder will read them.
 */
#include "kovpack/filter_record_writer.h"

#include <algorithm>
#include <stdexcept>

#include "kovpack/bit_writer.h"

namespace kovpack {

namespace {

// The shortest of the four variable-length number forms.
void WriteVarNumber(BitWriter& out, uint32_t v) {
  // Each form starts with a 2-bit selector; for example 5 takes 6 bits (selector 0, nibble 5) and
  // 200 takes 10.
  if (v < 16) {
    out.Write(0, 2);
    out.Write(v, 4);
  } else if (v < 256) {
    out.Write(1, 2);
    out.Write(v, 8);
  } else if (v >= 0xFFFFFF00u) {
    out.Write(1, 2);
    out.Write(0, 4);
    out.Write(v & 0xFF, 8);
  } else if (v < 0x10000) {
    out.Write(2, 2);
    out.Write(v, 16);
  } else {
    // Full 32-bit form, high half first.
    out.Write(3, 2);
    out.Write(v >> 16, 16);
    out.Write(v & 0xFFFF, 16);
  }
}

// The decoder parses at most 32 768 record bytes and stops three short of that.
constexpr size_t kMaxRecordBody = 32760;

}  // namespace

void FilterRecordWriter::Reset() {
  programs_.clear();
  lastLengths_.clear();
  lastNumber_ = 0;
}

std::vector<uint8_t> FilterRecordWriter::Record(const FilterUse& use) {
  // Both checks run before any table state changes.
  if (use.bytecode.empty() || use.bytecode.size() >= 0x10000) throw std::invalid_argument("filter program size");
  if (use.globalData.size() > kMaxFilterGlobalData) throw std::invalid_argument("filter global data size");

  // A full table is started afresh.
  bool clear = use.clearTable;
  auto found = std::find(programs_.begin(), programs_.end(), use.bytecode);
  // A program not yet in the table forces a clear once the table holds more than kMaxFilterNumber
  // entries; a known program is still named by its number.
  if (!clear && found == programs_.end() && programs_.size() > kMaxFilterNumber) clear = true;
  if (clear) {
    Reset();
    // Reset empties programs_, so the old iterator is replaced; number then comes out 0 and isNew
    // true.
    found = programs_.end();
  }
  const uint32_t number = uint32_t(found - programs_.begin());
  const bool isNew = number == programs_.size();
  // The number field is written as 0 to clear, else number + 1; a record for entry 2 after one for
  // entry 0 writes 3.
  const bool namesNumber = clear || number != lastNumber_;
  // isNew short-circuits the lookup, so lastLengths_ is only indexed for existing entries.
  const bool givesLength = isNew || lastLengths_[number] != use.blockLength;

  BitWriter payload;
  if (namesNumber) WriteVarNumber(payload, clear ? 0 : number + 1);
  WriteVarNumber(payload, 0);  // the block starts where the record is
  if (givesLength) WriteVarNumber(payload, use.blockLength);
  // A 7-bit mask, then one number for each set bit from R0 up.
  if (use.registerMask & 0x7F) {
    payload.Write(use.registerMask & 0x7F, 7);
    for (int i = 0; i < 7; i++)
      if (use.registerMask & (1 << i)) WriteVarNumber(payload, use.registers[size_t(i)]);
  }
  if (isNew) {
    WriteVarNumber(payload, uint32_t(use.bytecode.size()));
    for (uint8_t b : use.bytecode) payload.Write(b, 8);
  }
  if (!use.globalData.empty()) {
    WriteVarNumber(payload, uint32_t(use.globalData.size()));
    for (uint8_t b : use.globalData) payload.Write(b, 8);
  }
  std::vector<uint8_t> body = payload.Finish();

  uint8_t flags = 0;
  if (namesNumber) flags |= 0x80;
  if (givesLength) flags |= 0x20;
  if (use.registerMask & 0x7F) flags |= 0x10;
  if (!use.globalData.empty()) flags |= 0x08;
  std::vector<uint8_t> record;
  const size_t length = body.size();  // at least one byte: the start field
  // Lengths 1 to 6 go into the low three flag bits as 0 to 5; 6 and 7 mark one or two extra length
  // bytes. A 100-byte body gives flags|6 and then 93; a 300-byte body gives flags|7, 0x01, 0x2C.
  if (length <= 6) {
    record.push_back(uint8_t(flags | (length - 1)));
  } else if (length <= 262) {
    record.push_back(uint8_t(flags | 6));
    record.push_back(uint8_t(length - 7));
  } else if (length <= kMaxRecordBody) {
    record.push_back(uint8_t(flags | 7));
    record.push_back(uint8_t(length >> 8));
    record.push_back(uint8_t(length & 0xFF));
  } else {
    throw std::invalid_argument("filter record too long");
  }
  record.insert(record.end(), body.begin(), body.end());

  // The new entry's length slot is filled by the assignment below, as for known entries.
  if (isNew) {
    programs_.push_back(use.bytecode);
    lastLengths_.push_back(0);
  }
  lastLengths_[number] = use.blockLength;
  lastNumber_ = number;
  return record;
}

}  // namespace kovpack
