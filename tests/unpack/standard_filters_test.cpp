#include "unpack/standard_filters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "helpers/test_bytes.h"
#include "kovpack/filter_transforms.h"

namespace {

using namespace kovpack;

constexpr uint32_t kGlobal = 0x3C000;
using Bytes = std::vector<uint8_t>;

uint32_t Load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// The machine's memory and registers, set up as a filter invocation leaves them.
struct Machine {
  Bytes mem = Bytes(0x40004, 0);
  uint32_t regs[8] = {};

  // Loads the block at 0 with the fixed global area (length at 0x1C, position
  // 0 at 0x20), runs the filter and returns the output range it names.
  Bytes Run(StandardFilterKind kind, const Bytes& block, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r6 = 0) {
    std::copy(block.begin(), block.end(), mem.begin());
    Store32(&mem[kGlobal + 0x1C], uint32_t(block.size()));
    Store32(&mem[kGlobal + 0x20], 0);
    regs[0] = r0;
    regs[1] = r1;
    regs[3] = kGlobal;
    regs[4] = uint32_t(block.size());
    regs[6] = r6;
    RunStandardFilter(kind, mem.data(), regs);
    return Output();
  }
  uint32_t OutputPosition() const { return Load32(&mem[kGlobal + 0x20]); }
  Bytes Output() const {
    uint32_t position = OutputPosition(), length = Load32(&mem[kGlobal + 0x1C]);
    return Bytes(mem.begin() + position, mem.begin() + position + length);
  }
};

// --- Direct implementations of the filter rules --------------------------------

Bytes ReferenceE8(Bytes b, uint32_t fileOffset, bool alsoE9) {
  const int64_t size = int64_t(b.size());
  if (size >= 0x3C000 || size < 4) return b;
  for (int64_t pos = 0; pos < size - 4;) {
    uint8_t c = b[size_t(pos++)];
    if (c == 0xE8 || (alsoE9 && c == 0xE9)) {
      int32_t offset = int32_t(uint32_t(pos) + fileOffset);
      int32_t addr = int32_t(Load32(&b[size_t(pos)]));
      if (addr < 0) {
        // The sum is a signed 32-bit value, as the machine computes it.
        if (int32_t(uint32_t(addr) + uint32_t(offset)) >= 0) Store32(&b[size_t(pos)], uint32_t(addr) + 0x1000000);
      } else if (addr < 0x1000000) {
        Store32(&b[size_t(pos)], uint32_t(addr) - uint32_t(offset));
      }
      pos += 4;
    }
  }
  return b;
}

// IA-64 bundles with bit fields taken bit by bit (bit k of a bundle is bit k % 8
// of byte k / 8).
uint32_t BitField(const Bytes& b, size_t bundle, int bit, int width) {
  uint32_t v = 0;
  for (int k = 0; k < width; k++) v |= uint32_t((b[bundle + size_t(bit + k) / 8] >> ((bit + k) % 8)) & 1) << k;
  return v;
}
void SetBitField(Bytes& b, size_t bundle, int bit, int width, uint32_t v) {
  for (int k = 0; k < width; k++) {
    uint8_t& byte = b[bundle + size_t(bit + k) / 8];
    uint8_t mask = uint8_t(1 << ((bit + k) % 8));
    byte = ((v >> k) & 1) ? (byte | mask) : (byte & ~mask);
  }
}
Bytes ReferenceItanium(Bytes b, uint32_t fileOffset) {
  const uint8_t slotsOfTemplate[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  const int64_t size = int64_t(b.size());
  if (size >= 0x3C000 || size < 21) return b;
  uint32_t bundleNumber = fileOffset >> 4;
  for (int64_t pos = 0; pos < size - 21; pos += 16, bundleNumber++) {
    int t = (b[size_t(pos)] & 0x1F) - 16;
    if (t < 0) continue;
    for (int s = 0; s < 3; s++) {
      if (!(slotsOfTemplate[t] >> s & 1)) continue;
      int start = s * 41 + 5;
      if (BitField(b, size_t(pos), start + 37, 4) == 5)
        SetBitField(b, size_t(pos), start + 13, 20, (BitField(b, size_t(pos), start + 13, 20) - bundleNumber) & 0xFFFFF);
    }
  }
  return b;
}

// Output byte j belongs to channel j % channels, whose input is a run of its
// own; the byte is minus the sum of that run up to it.
Bytes ReferenceDelta(const Bytes& in, size_t channels) {
  const size_t size = in.size();
  Bytes out(size);
  std::vector<size_t> runStart(channels + 1, 0);
  for (size_t c = 0; c < channels; c++) runStart[c + 1] = runStart[c] + (c < size ? (size - c + channels - 1) / channels : 0);
  std::vector<uint8_t> runningSum(size);  // sum of a run up to each input byte
  for (size_t c = 0; c < channels; c++)
    for (size_t t = runStart[c]; t < runStart[c + 1]; t++)
      runningSum[t] = uint8_t((t > runStart[c] ? runningSum[t - 1] : 0) + in[t]);
  for (size_t j = 0; j < size; j++) out[j] = uint8_t(0 - runningSum[runStart[j % channels] + j / channels]);
  return out;
}

Bytes ReferenceRgb(const Bytes& in, int width, int posR) {
  const int size = int(in.size());
  Bytes out(in.size());
  int src = 0;
  for (int c = 0; c < 3; c++) {
    int prev = 0;
    for (int i = c; i < size; i += 3) {
      int prediction = prev;
      int up = i - width;
      if (up >= 3) {
        int u = out[size_t(up)], l = out[size_t(up - 3)];
        int p = prev + u - l;
        int pa = std::abs(p - prev), pb = std::abs(p - u), pc = std::abs(p - l);
        prediction = (pa <= pb && pa <= pc) ? prev : (pb <= pc ? u : l);
      }
      prev = (prediction - in[size_t(src++)]) & 0xFF;
      out[size_t(i)] = uint8_t(prev);
    }
  }
  for (int i = posR; i < size - 2; i += 3) {
    out[size_t(i)] = uint8_t(out[size_t(i)] + out[size_t(i + 1)]);
    out[size_t(i + 2)] = uint8_t(out[size_t(i + 2)] + out[size_t(i + 1)]);
  }
  return out;
}

Bytes ReferenceAudio(const Bytes& in, int channels) {
  const int size = int(in.size());
  Bytes out(in.size());
  int src = 0;
  for (int c = 0; c < channels; c++) {
    int prevByte = 0, prevDelta = 0, d1 = 0, d2 = 0, d3 = 0;
    int k[4] = {0, 0, 0, 0};  // k[1..3]
    unsigned dif[7] = {};
    for (int i = c, n = 0; i < size; i += channels, n++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      int prediction = ((8 * prevByte + k[1] * d1 + k[2] * d2 + k[3] * d3) >> 3) & 0xFF;
      int cur = in[size_t(src++)];
      int b = (prediction - cur) & 0xFF;
      out[size_t(i)] = uint8_t(b);
      prevDelta = int8_t(b - prevByte);
      prevByte = b;
      int d = int8_t(cur) * 8;
      int candidates[7] = {d, d - d1, d + d1, d - d2, d + d2, d - d3, d + d3};
      for (int j = 0; j < 7; j++) dif[j] += unsigned(std::abs(candidates[j]));
      if (n % 32 == 0) {
        int m = 0;
        for (int j = 1; j < 7; j++)
          if (dif[j] < dif[m]) m = j;
        for (unsigned& x : dif) x = 0;
        if (m > 0) {
          int& weight = k[(m + 1) / 2];
          if (m % 2 == 1 && weight >= -16) weight--;
          if (m % 2 == 0 && weight < 16) weight++;
        }
      }
    }
  }
  return out;
}

Bytes ReferenceUpcase(const Bytes& in) {
  Bytes out;
  for (size_t i = 0; i < in.size(); i++) {
    if (in[i] != 2) {
      out.push_back(in[i]);
    } else {
      // A 2 at the end reads the byte after the block: by then the first output
      // byte has been written there.
      uint8_t next = i + 1 < in.size() ? in[i + 1] : out[0];
      out.push_back(next == 2 ? 2 : uint8_t(next - 32));
      i++;
    }
  }
  return out;
}

// Random x86-like code: many call and jump opcodes with operands near the
// values where the conversion changes.
Bytes CodeLikeBlock(std::mt19937& random, size_t size, uint32_t fileOffset) {
  Bytes b = RandomBytes(random, size);
  for (size_t i = 0; i + 5 <= size; i += 1 + random() % 9) {
    b[i] = (random() & 1) ? 0xE8 : 0xE9;
    uint32_t offset = uint32_t(i) + 1 + fileOffset;
    const uint32_t interesting[] = {0, 1, offset - 1, offset, offset + 1, 0x00FFFFFF, 0x01000000, 0x7FFFFFFF,
                                    0x80000000, 0xFFFFFFFF, uint32_t(0) - offset, uint32_t(0) - offset - 1,
                                    0x1000000 - offset, uint32_t(random())};
    Store32(&b[i + 1], interesting[random() % 14] + uint32_t(random() % 3) - 1);
  }
  return b;
}

// --- Tests ---------------------------------------------------------------------

TEST(StandardFilters, ExamplesWithExactBytes) {
  Machine m;
  // 0xE8 and the operand -5 at offset 1: with file offset 0 the sum is -4 and
  // nothing changes; with file offset 10 the operand gets 0x1000000 added.
  Bytes call = {0xE8, 0xFB, 0xFF, 0xFF, 0xFF, 0x90};
  EXPECT_EQ(m.Run(StandardFilterKind::E8, call, 0, 0, 0), call);
  EXPECT_EQ(m.Run(StandardFilterKind::E8, call, 0, 0, 10), (Bytes{0xE8, 0xFB, 0xFF, 0xFF, 0x00, 0x90}));

  // E8 never looks at the last four bytes; E8E9 also converts after 0xE9.
  Bytes tail = {0x90, 0xE8, 0x10, 0, 0, 0, 0xE9, 0x10, 0, 0, 0, 0xE8, 0x10, 0, 0};
  EXPECT_EQ(m.Run(StandardFilterKind::E8, tail, 0, 0, 0), (Bytes{0x90, 0xE8, 0x0E, 0, 0, 0, 0xE9, 0x10, 0, 0, 0, 0xE8, 0x10, 0, 0}));
  EXPECT_EQ(m.Run(StandardFilterKind::E8E9, tail, 0, 0, 0), (Bytes{0x90, 0xE8, 0x0E, 0, 0, 0, 0xE9, 0x09, 0, 0, 0, 0xE8, 0x10, 0, 0}));

  EXPECT_EQ(m.Run(StandardFilterKind::DELTA, {1, 2, 3, 4}, 2), (Bytes{0xFF, 0xFD, 0xFD, 0xF9}));
  EXPECT_EQ(m.OutputPosition(), 4u);

  EXPECT_EQ(m.Run(StandardFilterKind::UPCASE, {2, 0x61, 2, 2, 0x41}), (Bytes{0x41, 2, 0x41}));
}

TEST(StandardFilters, E8AndE8E9MatchTheirRule) {
  std::mt19937 random(11);
  Machine m;
  for (uint32_t fileOffset : {0u, 10u, 0x00FFFFF0u, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
    for (size_t size : {0, 3, 4, 5, 6, 9, 100, 4096, 0x3BFFF, 0x3C000}) {
      Bytes block = CodeLikeBlock(random, size, fileOffset);
      for (auto kind : {StandardFilterKind::E8, StandardFilterKind::E8E9}) {
        bool alsoE9 = kind == StandardFilterKind::E8E9;
        ASSERT_EQ(m.Run(kind, block, 0, 0, fileOffset), ReferenceE8(block, fileOffset, alsoE9))
            << size << " " << fileOffset << " " << alsoE9;
      }
    }
  }
}

TEST(StandardFilters, ItaniumMatchesItsRule) {
  std::mt19937 random(12);
  Machine m;
  for (uint32_t fileOffset : {0u, 0x40u, 0x12345678u, 0xFFFFFFF0u}) {
    for (size_t size : {16, 20, 21, 22, 37, 38, 1000, 0x3BFFF, 0x3C000}) {
      Bytes block = RandomBytes(random, size);
      // Branch templates and branch opcodes in most bundles.
      for (size_t pos = 0; pos + 16 <= size; pos += 16) {
        block[pos] = uint8_t((block[pos] & 0xE0) | (0x10 + random() % 16));
        for (int s = 0; s < 3; s++)
          if (random() % 4 != 0) SetBitField(block, pos, s * 41 + 5 + 37, 4, 5);
      }
      ASSERT_EQ(m.Run(StandardFilterKind::ITANIUM, block, 0, 0, fileOffset), ReferenceItanium(block, fileOffset))
          << size << " " << fileOffset;
    }
  }
}

TEST(StandardFilters, DeltaRgbAudioUpcaseMatchTheirRules) {
  std::mt19937 random(13);
  Machine m;
  for (size_t size : {0, 1, 2, 3, 5, 64, 1000, 0x1DFFF}) {
    Bytes block = RandomBytes(random, size);
    for (size_t channels : {1, 2, 3, 4, 7, 16}) {
      ASSERT_EQ(m.Run(StandardFilterKind::DELTA, block, uint32_t(channels)), ReferenceDelta(block, channels))
          << size << " " << channels;
      ASSERT_EQ(m.Run(StandardFilterKind::AUDIO, block, uint32_t(channels)), ReferenceAudio(block, int(channels)))
          << size << " " << channels;
    }
    // Whole pixels per row: other widths read bytes of components that this run
    // has not written yet, which depend on earlier runs.
    for (int width : {3, 6, 30, 300, 999}) {
      for (int posR : {0, 1, 2}) {
        ASSERT_EQ(m.Run(StandardFilterKind::RGB, block, uint32_t(width + 3), uint32_t(posR)),
                  ReferenceRgb(block, width, posR))
            << size << " " << width << " " << posR;
      }
    }
    // Text with escapes, ending with a 2 where there is room for output before it.
    Bytes text = block;
    for (auto& c : text)
      if (random() % 5 == 0) c = 2;
    if (size > 2) text[size - 2] = 'a', text[size - 1] = 2;
    ASSERT_EQ(m.Run(StandardFilterKind::UPCASE, text), ReferenceUpcase(text)) << size;
  }
}

// Blocks of 0x1E000 bytes or more: DELTA, RGB and AUDIO set the output position
// to the size and write nothing; UPCASE leaves the global area alone.
TEST(StandardFilters, OversizedBlocksProduceNoNewBytes) {
  Machine m;
  const uint32_t size = 0x1E000;
  for (auto kind : {StandardFilterKind::DELTA, StandardFilterKind::RGB, StandardFilterKind::AUDIO,
                    StandardFilterKind::UPCASE}) {
    std::fill(m.mem.begin(), m.mem.begin() + 0x3C000, 0xA5);
    Store32(&m.mem[kGlobal + 0x1C], size);
    Store32(&m.mem[kGlobal + 0x20], 0);
    m.regs[0] = 3;
    m.regs[1] = 0;
    m.regs[4] = size;
    RunStandardFilter(kind, m.mem.data(), m.regs);
    EXPECT_EQ(m.OutputPosition(), kind == StandardFilterKind::UPCASE ? 0u : size);
    EXPECT_EQ(Load32(&m.mem[kGlobal + 0x1C]), size);
    EXPECT_EQ(std::count(m.mem.begin(), m.mem.begin() + 0x3C000, 0xA5), 0x3C000);
  }
}

// Parameters that no packer writes still end quickly and write only the output
// area after the block.
TEST(StandardFilters, HostileParametersStayInTheirArea) {
  std::mt19937 random(14);
  Machine m;
  const Bytes block = RandomBytes(random, 999);
  struct Case {
    StandardFilterKind kind;
    uint32_t r0, r1;
  } cases[] = {
      {StandardFilterKind::DELTA, 0x7FFFFFFF, 0}, {StandardFilterKind::AUDIO, 0x7FFFFFFF, 0},
      {StandardFilterKind::DELTA, 0x80000000, 0}, {StandardFilterKind::RGB, 0, 0},
      {StandardFilterKind::RGB, 0x80000002, 0},  {StandardFilterKind::RGB, 0x7FFFFFFF, 0x7FFFFFFF},
      {StandardFilterKind::RGB, 2000, 0x80000000},
  };
  for (const Case& c : cases) {
    std::fill(m.mem.begin(), m.mem.end(), 0xA5);
    m.Run(c.kind, block, c.r0, c.r1);
    EXPECT_EQ(std::count(m.mem.begin() + 2 * 999, m.mem.begin() + kGlobal, 0xA5), int(kGlobal - 2 * 999));
  }
  // More channels than bytes is the same as one channel per byte.
  EXPECT_EQ(m.Run(StandardFilterKind::DELTA, block, 0x7FFFFFFF), m.Run(StandardFilterKind::DELTA, block, 1000));
  // Negative sizes do nothing.
  m.regs[4] = 0xFFFFFFF0;
  for (int kind = 1; kind <= 7; kind++) RunStandardFilter(StandardFilterKind(kind), m.mem.data(), m.regs);
  EXPECT_EQ(m.OutputPosition(), 0xFFFFFFF0u);
}

// Past 2 GiB, operands near -2^31 have no stored form that the decoder turns
// back into them; the packer then leaves the block unfiltered.
TEST(StandardFilters, PackerRefusesOperandsTheDecoderCannotRestore) {
  Bytes code = {0xE8, 0x00, 0x00, 0x00, 0x80, 0x90, 0x90};
  Bytes packed = code;
  EXPECT_FALSE(ForwardE8(packed, 0xFFFFFEFF, false));
  EXPECT_EQ(packed, code);
  EXPECT_TRUE(ForwardE8(packed, 0x7FFFFEFF, false));
}

// The packer's transformations are undone exactly by the decoder's filters.
TEST(StandardFilters, PackerTransformsRoundTrip) {
  std::mt19937 random(15);
  Machine m;
  for (size_t size : {5, 64, 4097, 0x1DFFF}) {
    for (uint32_t fileOffset : {0u, 0x1234u, 0x00FFFFFFu, 0x7F000000u}) {
      const Bytes code = CodeLikeBlock(random, size, fileOffset);
      for (bool alsoE9 : {false, true}) {
        Bytes packed = code;
        ASSERT_TRUE(ForwardE8(packed, fileOffset, alsoE9));
        EXPECT_EQ(m.Run(alsoE9 ? StandardFilterKind::E8E9 : StandardFilterKind::E8, packed, 0, 0, fileOffset), code);
      }
      Bytes bundles = RandomBytes(random, size);
      Bytes packed = bundles;
      if (ForwardItanium(packed, fileOffset)) EXPECT_EQ(m.Run(StandardFilterKind::ITANIUM, packed, 0, 0, fileOffset), bundles);
    }
    // Smooth signals, as images and audio are.
    Bytes smooth(size);
    for (size_t i = 0; i < size; i++) smooth[i] = uint8_t(i / 7 + (i % 3) * 40 + random() % 5);
    for (uint32_t channels : {1u, 2u, 4u, 5u}) {
      Bytes packed = smooth;
      ASSERT_TRUE(ForwardDelta(packed, channels));
      EXPECT_EQ(m.Run(StandardFilterKind::DELTA, packed, channels), smooth);
      packed = smooth;
      ASSERT_TRUE(ForwardAudio(packed, channels));
      EXPECT_EQ(m.Run(StandardFilterKind::AUDIO, packed, channels), smooth);
    }
    for (uint32_t width : {3u, 48u, 3 * 333u}) {
      for (uint32_t posR : {0u, 2u}) {
        Bytes packed = smooth;
        ASSERT_TRUE(ForwardRgb(packed, width, posR));
        EXPECT_EQ(m.Run(StandardFilterKind::RGB, packed, width + 3, posR), smooth) << size << " " << width;
      }
    }
  }
}

}  // namespace
