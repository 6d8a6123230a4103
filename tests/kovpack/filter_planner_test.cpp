#include "kovpack/filter_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/filter_samples.h"
#include "helpers/lz_test_support.h"
#include "kovpack/filter_transforms.h"
#include "kovpack/filtered_lz_encoder.h"
#include "kovpack/lz_encoder.h"

namespace {

using namespace kovpack;
using namespace filter_samples;
using Bytes = std::vector<uint8_t>;

TEST(FilterPlanner, RangesFoundByContent) {
  const Bytes code = Code(20000, 1);
  struct Case {
    const char* name;
    Bytes file;
    size_t start, length;
    std::vector<FilterType> alternatives;
    uint32_t parameter;  // channels, or width for RGB
  } cases[] = {
      {"portable executable", PortableExecutable(code, 3000), 0x400, 20000,
       {FilterType::E8E9, FilterType::E8, FilterType::X64}, 0},
      {"ELF", Elf(code), 0x40, 20000, {FilterType::E8E9, FilterType::E8, FilterType::X64}, 0},
      {"wave", Wave(10000), 44, 40000, {FilterType::AUDIO, FilterType::DELTA, FilterType::WORD_DELTA}, 4},
      {"bitmap", Bitmap(100, 50), 54, 15000, {FilterType::RGB, FilterType::DELTA}, 300},
      {"table", Table(5000), 0, 30000, {FilterType::DELTA, FilterType::WORD_DELTA}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FilterRange> ranges = FindFilterRanges(c.file.data(), c.file.size());
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, c.start);
    EXPECT_EQ(ranges[0].length, c.length);
    ASSERT_EQ(ranges[0].alternatives.size(), c.alternatives.size());
    for (size_t i = 0; i < c.alternatives.size(); i++) EXPECT_EQ(ranges[0].alternatives[i].type, c.alternatives[i]);
    const FilterCandidate& first = ranges[0].alternatives[0];
    if (c.parameter) EXPECT_EQ(first.type == FilterType::RGB ? first.width : first.channels, c.parameter);
  }
  for (const Bytes& plain : {Text(50000), Random(50000), Bytes(100, 0)})
    EXPECT_TRUE(FindFilterRanges(plain.data(), plain.size()).empty());

  // A truncated or foreign header is not trusted.
  Bytes truncated = PortableExecutable(code, 0);
  truncated.resize(0x100);
  EXPECT_TRUE(FindFilterRanges(truncated.data(), truncated.size()).empty());
  Bytes arm = PortableExecutable(code, 0);
  Put16(arm, 0x84, 0xAA64);
  EXPECT_TRUE(FindFilterRanges(arm.data(), arm.size()).empty());
  // 32-bit code has no RIP-relative operands: the x86-64 filter is not tried.
  Bytes x86 = PortableExecutable(code, 0);
  Put16(x86, 0x84, 0x14C);
  std::vector<FilterRange> x86Ranges = FindFilterRanges(x86.data(), x86.size());
  ASSERT_EQ(x86Ranges.size(), 1u);
  EXPECT_EQ(x86Ranges[0].alternatives.size(), 2u);
}

// Files that filters help come out smaller with them, and decode exactly; data
// they do not help gets none.
TEST(FilterPlanner, ChosenFiltersPayAndRoundTrip) {
  struct Case {
    const char* name;
    Bytes file;
    bool filtered;
  } cases[] = {
      {"portable executable", PortableExecutable(Code(300000, 2), 20000), true},
      {"x86-64 executable", PortableExecutable(RipRelativeCode(300000, 3), 20000), true},
      {"wave", Wave(60000), true},
      {"bitmap", Bitmap(300, 200), true},
      {"table", Table(30000), true},
      {"random", Random(100000), false},
      {"text", Text(100000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilteredLzEncoder filtered(2);
    Bytes packed = filtered.EncodeFile(c.file, false);
    EXPECT_EQ(!filtered.lastFilters().empty(), c.filtered);
    if (c.filtered) {
      LzEncoder plain(2);
      EXPECT_LT(packed.size(), plain.EncodeFile(c.file.data(), c.file.size(), false).size());
    }
    MemoryDecoder decoder;
    Bytes decoded = decoder.Decode(packed, c.file.size(), false);
    ASSERT_EQ(decoded.size(), c.file.size());
    EXPECT_TRUE(decoded == c.file);
  }
}

// Every filter type, given explicitly, over ranges that do not start at 0 and
// end in a short block; then a solid continuation with the same filters.
TEST(FilterPlanner, EveryFilterTypeRoundTripsInSolidStreams) {
  const Bytes first = Wave(100000), second = Wave(30000);
  const std::vector<FilterCandidate> kinds = {
      {FilterType::E8, 44, 300000},
      {FilterType::E8E9, 100, 399000},
      {FilterType::DELTA, 44, 399956, 4},
      {FilterType::AUDIO, 44, 399956, 4},
      {FilterType::RGB, 44, 399900, 0, 12, 0},
      {FilterType::WORD_DELTA, 44, 399956, 2},
      {FilterType::X64, 100, 399000},
  };
  FilteredLzEncoder encoder(1);
  MemoryDecoder decoder;
  for (const FilterCandidate& kind : kinds) {
    SCOPED_TRACE(int(kind.type));
    Bytes packedFirst = encoder.EncodeFileWith(first, false, {kind});
    FilterCandidate shorter = kind;
    shorter.length = 100000;
    Bytes packedSecond = encoder.EncodeFileWith(second, true, {shorter});
    EXPECT_TRUE(decoder.Decode(packedFirst, first.size(), false) == first);
    EXPECT_TRUE(decoder.Decode(packedSecond, second.size(), true) == second);
  }
}

// The x86-64 filter picks RIP-relative operands over the E8E9 filter where
// code reaches its variables that way, and its forward form converts exactly
// the operands its program (run by the module's decoder) converts back.
TEST(FilterPlanner, X64FilterWinsOnRipRelativeCode) {
  Bytes file = PortableExecutable(RipRelativeCode(200000, 4), 10000);
  std::vector<FilterCandidate> chosen = ChooseFilters(file.data(), FindFilterRanges(file.data(), file.size()), 2);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].type, FilterType::X64);

  // The encoder tries it only when asked to (the module interprets it).
  for (bool x64 : {false, true}) {
    SCOPED_TRACE(x64);
    FilteredLzEncoder encoder(2, true, x64);
    Bytes packed = encoder.EncodeFile(file, false);
    ASSERT_EQ(encoder.lastFilters().size(), 1u);
    EXPECT_EQ(encoder.lastFilters()[0].type == FilterType::X64, x64);
    MemoryDecoder decoder;
    EXPECT_TRUE(decoder.Decode(packed, file.size(), false) == file);
  }
}

TEST(FilterPlanner, X64FilterConvertsOperandsUpToTheBlockEnd) {
  // Operands relative to their own position p + 4 (the value 0x1000 - p - 4
  // at operand position p) all become 0x1000 - 4 + the file offset 0x100
  // once made absolute; what is not converted stays as it is.
  auto relativeAt = [](size_t p) { return uint32_t(0x1000 - p - 4); };
  struct Case {
    const char* name;
    Bytes block;
    std::vector<size_t> converted;  // operand positions
  };
  auto withOperand = [&](Bytes prefix, size_t extra) {
    size_t p = prefix.size();
    prefix.resize(p + 4 + extra, 0x90);
    Put32(prefix, p, relativeAt(p));
    return prefix;
  };
  Case cases[] = {
      {"call", withOperand({0x90, 0xE8}, 4), {2}},
      {"jump", withOperand({0xE9}, 4), {1}},
      {"lea rax, [rip+d]", withOperand({0x48, 0x8D, 0x05}, 4), {3}},
      {"call [rip+d]", withOperand({0xFF, 0x15}, 4), {2}},
      {"movzx eax, byte [rip+d]", withOperand({0x0F, 0xB6, 0x05}, 4), {3}},
      {"mov rax, [rcx+d]: not RIP-relative", withOperand({0x48, 0x8B, 0x81}, 4), {}},
      {"add rax, [rip+d]: opcode not taken", withOperand({0x48, 0x03, 0x05}, 4), {}},
      {"the last opcode with a whole operand", withOperand({0x90, 0x8D, 0x05}, 0), {3}},
      {"a call whose operand ends the block", withOperand({0x90, 0xE8}, 0), {}},
  };
  const uint32_t fileOffset = 0x100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes expected = c.block;
    for (size_t p : c.converted) Put32(expected, p, 0x1000 - 4 + fileOffset);
    Bytes block = c.block;
    ASSERT_TRUE(ForwardX64(block, fileOffset));
    EXPECT_TRUE(block == expected);
  }
  // An operand that holds 0xE8 and a ModRM-like 0x05 is skipped, not scanned.
  Bytes skipped = {0xE8, 0xE8, 0x8D, 0x05, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90};
  Bytes forward = skipped;
  ASSERT_TRUE(ForwardX64(forward, 0));
  EXPECT_TRUE(Bytes(forward.begin() + 5, forward.end()) == Bytes(skipped.begin() + 5, skipped.end()));

  // The decoder's program undoes each case inside a file, at a file offset.
  FilteredLzEncoder encoder(1);
  MemoryDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file(fileOffset, 0x90);
    file.insert(file.end(), c.block.begin(), c.block.end());
    file.insert(file.end(), 50, 0x90);
    Bytes packed = encoder.EncodeFileWith(file, false, {{FilterType::X64, fileOffset, c.block.size()}});
    EXPECT_TRUE(decoder.Decode(packed, file.size(), false) == file);
  }
}

}  // namespace
