// Filter records in LZ streams: the packer's records and transformations, the
// decoder's filter table, pending invocations and window flush.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "helpers/lz_test_support.h"
#include "kovpack/bit_writer.h"
#include "kovpack/filter_assembler.h"
#include "kovpack/filter_programs.h"
#include "kovpack/filter_record_writer.h"
#include "kovpack/filter_transforms.h"
#include "kovpack/lz_encoder.h"
#include "kovpack/ppm_encoder.h"

namespace {

using namespace kovpack;
using Bytes = std::vector<uint8_t>;

// x86-like code: calls to a handful of targets from all over the block, which
// become equal operands once made absolute.
Bytes CodeBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  const uint32_t targets[] = {0x1000, 0x2340, 0x8000, 0x12000, 0x40000};
  Bytes data;
  while (data.size() < size) {
    uint32_t here = uint32_t(data.size()) + 5;
    uint32_t relative = targets[random() % 5] - here;
    const uint8_t call[] = {0xE8, uint8_t(relative), uint8_t(relative >> 8), uint8_t(relative >> 16),
                            uint8_t(relative >> 24)};
    data.insert(data.end(), call, call + 5);
    for (int i = random() % 6; i > 0; i--) data.push_back(uint8_t(0x40 + random() % 8));
  }
  data.resize(size);
  return data;
}

// Two interleaved slowly changing channels.
Bytes TableBytes(size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; i++) data[i] = uint8_t(i % 2 ? i / 64 : 200 - i / 32);
  return data;
}

FilterUse Standard(StandardFilterKind kind, uint32_t start, uint32_t length, uint32_t r0 = 0, uint8_t mask = 0) {
  FilterUse use;
  use.blockStart = start;
  use.blockLength = length;
  use.bytecode = StandardFilterBytecode(kind);
  use.registers[0] = r0;
  use.registerMask = mask;
  return use;
}

// A stream of `data` (already transformed by the caller) with records for
// `uses` at their block starts.
Bytes Encode(LzEncoder& encoder, FilterRecordWriter& writer, const Bytes& data, const std::vector<FilterUse>& uses,
             bool continueSolid) {
  if (!continueSolid) writer.Reset();
  std::vector<FilterMark> marks;
  for (const FilterUse& use : uses) marks.push_back({use.blockStart, writer.Record(use)});
  return encoder.EncodeFile(data.data(), data.size(), continueSolid, marks);
}

Bytes Slice(const Bytes& b, size_t start, size_t length) { return Bytes(b.begin() + start, b.begin() + start + length); }
void Put(Bytes& b, size_t start, const Bytes& part) { std::copy(part.begin(), part.end(), b.begin() + start); }

// Transforms a block of `data` in place with the packer's forward filter.
void ForwardE8E9At(Bytes& data, size_t start, size_t length) {
  Bytes block = Slice(data, start, length);
  ASSERT_TRUE(ForwardE8(block, uint32_t(start), true));
  Put(data, start, block);
}

TEST(FilterRecords, FilteredBlocksRoundTripAndTheProgramIsSentOnce) {
  const Bytes original = CodeBytes(600000, 1);
  Bytes data = original;
  std::vector<FilterUse> uses;
  for (uint32_t start = 1000; start + 0x20000 <= data.size(); start += 0x20000) {
    ForwardE8E9At(data, start, 0x20000);
    uses.push_back(Standard(StandardFilterKind::E8E9, start, 0x20000));
  }
  LzEncoder encoder(1);
  FilterRecordWriter writer;
  Bytes packed = Encode(encoder, writer, data, uses, false);
  EXPECT_EQ(writer.TableSize(), 1u);
  MemoryDecoder decoder;
  EXPECT_TRUE(decoder.Decode(packed, original.size(), false) == original);

  // Filtering pays on such code.
  LzEncoder plain(1);
  EXPECT_LT(packed.size(), plain.EncodeFile(original.data(), original.size(), false).size());
}

// In a solid stream the filter table carries over: the second file names the
// filter by number only.
TEST(FilterRecords, SolidFilesShareTheTable) {
  const Bytes first = CodeBytes(100000, 2), second = CodeBytes(90000, 3);
  Bytes a = first, b = second;
  ForwardE8E9At(a, 0, a.size());
  ForwardE8E9At(b, 10, 80000);
  LzEncoder encoder(2);
  FilterRecordWriter writer;
  Bytes packedA = Encode(encoder, writer, a, {Standard(StandardFilterKind::E8E9, 0, uint32_t(a.size()))}, false);
  Bytes packedB = Encode(encoder, writer, b, {Standard(StandardFilterKind::E8E9, 10, 80000)}, true);
  EXPECT_EQ(writer.TableSize(), 1u);
  MemoryDecoder decoder;
  EXPECT_TRUE(decoder.Decode(packedA, first.size(), false) == first);
  EXPECT_TRUE(decoder.Decode(packedB, second.size(), true) == second);
}

// Two invocations on one block, the second taking the first's output: only the
// second's output is written.
TEST(FilterRecords, ChainedFiltersRunInOrderOnOneBlock) {
  const Bytes original = TableBytes(50000);
  Bytes data = original;
  const uint32_t start = 3000, length = 40000;
  Bytes block = Slice(data, start, length);
  ASSERT_TRUE(ForwardDelta(block, 2));     // undone second
  ASSERT_TRUE(ForwardE8(block, start, true));  // undone first
  Put(data, start, block);
  LzEncoder encoder(1);
  FilterRecordWriter writer;
  Bytes packed = Encode(encoder, writer, data,
                        {Standard(StandardFilterKind::E8E9, start, length),
                         Standard(StandardFilterKind::DELTA, start, length, 2, 1)},
                        false);
  MemoryDecoder decoder;
  Bytes decoded = decoder.Decode(packed, original.size(), false);
  ASSERT_EQ(decoded.size(), original.size());
  EXPECT_TRUE(decoded == original);
}

// A record that names filter number value 0 empties the table and the pending
// list first: invocations not yet run are dropped, and the old numbers are gone.
TEST(FilterRecords, FilterNumberZeroClearsTheTable) {
  const Bytes original = CodeBytes(30000, 4);
  Bytes data = original;
  ForwardE8E9At(data, 0, 10000);
  ForwardE8E9At(data, 10000, 10000);
  const Bytes transformedFirst = Slice(data, 0, 10000);

  FilterUse first = Standard(StandardFilterKind::E8E9, 0, 10000);
  FilterUse delta = Standard(StandardFilterKind::DELTA, 5000, 100, 1, 1);  // filter 1, dropped as well
  FilterUse again = Standard(StandardFilterKind::E8E9, 10000, 10000);
  again.clearTable = true;
  FilterRecordWriter writer;
  std::vector<FilterMark> marks = {{0, writer.Record(first)}, {5000, writer.Record(delta)}, {10000, writer.Record(again)}};
  // Then a record that names filter 1 without a program: after the clear the
  // table holds only filter 0, so number 1 is new and the record is rejected.
  BitWriter bad;
  bad.Write(0x02, 6);  // number value 2 (filter 1)
  bad.Write(0, 6);     // start 0
  marks.push_back({25000, {0x80 | 0x00, bad.Finish()[0]}});
  marks.back().record.resize(2);

  LzEncoder encoder(1);
  Bytes packed = encoder.EncodeFile(data.data(), data.size(), false, marks);
  MemoryDecoder decoder;
  Bytes decoded = decoder.Decode(packed, original.size(), false);
  ASSERT_GE(decoded.size(), 20000u);
  EXPECT_LT(decoded.size(), original.size());  // decoding stopped at the rejected record
  EXPECT_TRUE(Slice(decoded, 0, 10000) == transformedFirst);
  EXPECT_TRUE(Slice(decoded, 10000, 10000) == Slice(original, 10000, 10000));
}

// Records reach the decoder through PPM blocks too (the escape byte, then 3):
// the same bytes as in an LZ stream, coded by the context model.
TEST(FilterRecords, RecordsFromAPpmBlock) {
  const Bytes original = TableBytes(30000);
  Bytes data = original;
  for (size_t start : {1000, 11000}) {
    Bytes half = Slice(data, start, 10000);
    ASSERT_TRUE(ForwardDelta(half, 2));
    Put(data, start, half);
  }
  FilterRecordWriter writer;
  // The first record carries the program and needs the 8-bit length form; the
  // second only names the filter.
  Bytes first = writer.Record(Standard(StandardFilterKind::DELTA, 1000, 10000, 2, 1));
  Bytes second = writer.Record(Standard(StandardFilterKind::DELTA, 11000, 10000, 2, 1));
  ASSERT_EQ(first[0] & 7, 6);
  ASSERT_LT(second[0] & 7, 6);

  PpmEncoder encoder;
  Bytes packed;
  encoder.BeginNonSolidFile();
  encoder.StartBlock(&packed, true, {6, 8}, kPpmInitialEscape);
  for (size_t i = 0; i < data.size(); i++) {
    if (i == 1000) encoder.EncodeFilterRecord(first.data(), first.size());
    if (i == 11000) encoder.EncodeFilterRecord(second.data(), second.size());
    encoder.EncodeLiteral(data[i]);
  }
  encoder.EndOfFile();
  ASSERT_TRUE(encoder.ok());
  MemoryDecoder decoder;
  Bytes decoded = decoder.Decode(packed, original.size(), false);
  ASSERT_EQ(decoded.size(), original.size());
  EXPECT_TRUE(decoded == original);
}

// A block that crosses the end of the 4 MiB window is loaded as one range; the
// flush that finds it incomplete writes up to its start and waits.
TEST(FilterRecords, BlockWrappingPastTheWindowEnd) {
  const size_t window = 0x400000;
  const Bytes original = CodeBytes(window + 0x30000, 5);
  Bytes data = original;
  const uint32_t start = uint32_t(window - 0x18000), length = 0x30000;
  ForwardE8E9At(data, start, length);
  LzEncoder encoder(1);
  FilterRecordWriter writer;
  Bytes packed = Encode(encoder, writer, data, {Standard(StandardFilterKind::E8E9, start, length)}, false);
  MemoryDecoder decoder;
  Bytes decoded = decoder.Decode(packed, original.size(), false);
  ASSERT_EQ(decoded.size(), original.size());
  EXPECT_TRUE(decoded == original);
}

// Nothing goes past the declared size, a filter's output included: the output
// stops there and the decoder reports the overrun (damaged data). A small
// stream of many filtered blocks declaring one byte writes that one byte.
TEST(FilterRecords, OutputStopsAtTheDeclaredSize) {
  struct Case {
    const char* what;
    size_t size;
    uint32_t blockLength;
    uint64_t declared;
    uint64_t written;
    bool overrun;
  } cases[] = {
      {"a block crossing the declared end", 1000, 400, 600, 600, true},
      {"many blocks after a declared 1 byte", 400000, 0x8000, 1, 1, true},
      {"blocks that end at the declared end", 0x10000, 0x8000, 0x10000, 0x10000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes original = CodeBytes(c.size, 6);
    Bytes data = original;
    std::vector<FilterUse> uses;
    uint32_t first = c.blockLength == 400 ? 500 : 0;
    for (uint32_t start = first; start + c.blockLength <= data.size(); start += c.blockLength) {
      ForwardE8E9At(data, start, c.blockLength);
      uses.push_back(Standard(StandardFilterKind::E8E9, start, c.blockLength));
    }
    LzEncoder encoder(1);
    FilterRecordWriter writer;
    Bytes packed = Encode(encoder, writer, data, uses, false);

    MemoryStream io;
    Decompressor decoder(&io);
    decoder.InitDecompressor();
    Bytes out(c.size + 1);
    io.SetInput(packed.data(), packed.size());
    io.SetOutput(out.data(), out.size());
    decoder.unpackedSize = c.declared;
    decoder.DecodeFile(29, false);
    EXPECT_EQ(io.unpackedBytesWritten, c.written);
    EXPECT_EQ(decoder.outputOverrun, c.overrun);
    EXPECT_TRUE(Slice(out, 0, c.written) == Slice(original, 0, c.written));
  }
}

// At most kMaxPendingFilters invocations wait at one time; a record beyond
// them is rejected (and the stream ends there as damaged).
TEST(FilterRecords, PendingInvocationsAreBounded) {
  FilterState state;
  state.Prepare();
  FilterRecordWriter writer;
  auto accept = [&](uint32_t start) {
    Bytes record = writer.Record(Standard(StandardFilterKind::DELTA, start, 16, 1, 1));
    // The record body (after the flags and length bytes), as the decoder's
    // reader gets it.
    size_t bodyStart = (record[0] & 7) < 6 ? 1 : (record[0] & 7) - 4;
    std::memcpy(state.RecordBuffer(), record.data() + bodyStart, record.size() - bodyStart);
    state.ZeroRecordTail(uint32_t(record.size() - bodyStart));
    return state.AcceptRecord(record[0], start, 0);
  };
  for (uint32_t i = 0; i < kMaxPendingFilters; i++) ASSERT_TRUE(accept(16 * i)) << i;
  EXPECT_FALSE(accept(16 * uint32_t(kMaxPendingFilters)));
  size_t pending = 0;
  for (FilterEntry* entry : state.pendingFilters) pending += entry != nullptr;
  EXPECT_EQ(pending, kMaxPendingFilters);
}

// Our own program, not a standard filter, runs in the interpreter: a 16-bit
// delta over the block in place. Its kept global data counts its runs.
TEST(FilterRecords, OwnProgramRunsInTheInterpreter) {
  const char* source = R"(
    mov   r1, r0
    shl   r1, 1             ; stride in bytes
    mov   r2, r1
  loop:
    mov   r3, r2
    add   r3, 2
    cmp   r3, r4
    ja    done
    mov   r3, r2
    sub   r3, r1
    mov   r5, [r3]
    add   r5, [r2]
    mov.b [r2], r5
    shr   r5, 8
    mov.b [r2+1], r5
    add   r2, 2
    jmp   loop
  done:
    inc   [0x3C040]         ; runs so far, kept for the next run
    mov   [0x3C030], 4
    ret
  )";
  Bytes original(60000);
  for (size_t i = 0; i < original.size(); i += 2) {
    uint16_t v = uint16_t(1000 + (i / 2) * 37 + (i / 2) % 5);
    original[i] = uint8_t(v);
    original[i + 1] = uint8_t(v >> 8);
  }
  Bytes data = original;
  std::vector<FilterUse> uses;
  for (uint32_t start = 0; start < data.size(); start += 20000) {
    for (size_t p = start + 20000 - 2; p >= start + 2; p -= 2) {  // backwards: differences of originals
      uint16_t v = uint16_t(data[p] | data[p + 1] << 8), before = uint16_t(data[p - 2] | data[p - 1] << 8);
      uint16_t d = uint16_t(v - before);
      data[p] = uint8_t(d);
      data[p + 1] = uint8_t(d >> 8);
    }
    FilterUse use;
    use.blockStart = start;
    use.blockLength = 20000;
    use.bytecode = AssembleFilterProgram(source);
    use.registers[0] = 1;
    use.registerMask = 1;
    uses.push_back(use);
  }
  LzEncoder encoder(1);
  FilterRecordWriter writer;
  Bytes packed = Encode(encoder, writer, data, uses, false);
  MemoryDecoder decoder;
  EXPECT_TRUE(decoder.Decode(packed, original.size(), false) == original);
  // Three runs, the count kept from one to the next in the filter's global data.
  const FilterEntry* entry = decoder.decoder.filters.filterTable[0];
  ASSERT_EQ(entry->program.globalData.size(), 68u);
  EXPECT_EQ(entry->program.globalData[64], 3);
}

}  // namespace
