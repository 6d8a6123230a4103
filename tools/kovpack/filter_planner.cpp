#include "kovpack/filter_planner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kovpack/filter_programs.h"
#include "kovpack/filter_transforms.h"
#include "kovpack/lz_encoder.h"
#include "kovpack/task_pool.h"

namespace kovpack {

namespace {

// Largest blocks the decoder filters: in place below the global area, or with
// the output after the block in half of that.
constexpr size_t kInPlaceBlock = 0x3B000;
constexpr size_t kCopyingBlock = 0x1DFFF;
// Ranges shorter than this are not worth a record.
constexpr size_t kMinRange = 1024;
// The trial compresses at most this much of a range: all of it, but for the
// largest. Coding only what the filter changes keeps the trials cheap; what
// they miss (the matches between a range and the rest of the file) changes
// the choice seldom: on Wine's DLLs whole-file trials chose no better.
constexpr size_t kTrialBytes = 8u << 20;
// What a record costs roughly, besides the program sent once.
constexpr size_t kRecordBytes = 4;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t U64(const uint8_t* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

// A range clipped to the file, or nothing when too short.
bool Clip(size_t size, uint64_t start, uint64_t length, FilterRange& range) {
  if (start >= size) return false;
  length = std::min<uint64_t>(length, size - start);
  if (length < kMinRange) return false;
  range.start = size_t(start);
  range.length = size_t(length);
  return true;
}

// Merges touching or overlapping ranges of code (sorted by start).
std::vector<FilterRange> MergeCode(std::vector<FilterRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const FilterRange& a, const FilterRange& b) { return a.start < b.start; });
  std::vector<FilterRange> merged;
  for (const FilterRange& r : ranges) {
    if (!merged.empty() && r.start <= merged.back().start + merged.back().length) {
      size_t end = std::max(merged.back().start + merged.back().length, r.start + r.length);
      merged.back().length = end - merged.back().start;
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// Code for x86-64 gets our filter of its RIP-relative operands to try too (on
// Wine's x86-64 DLLs 1.9% smaller than with E8E9 and E8); it comes last, as
// the module interprets it where it runs the standard ones natively (see
// FilteredLzEncoder for who tries it).
std::vector<FilterRange> WithCodeFilters(std::vector<FilterRange> ranges, bool x86_64) {
  ranges = MergeCode(std::move(ranges));
  for (FilterRange& r : ranges) {
    FilterCandidate e8e9{FilterType::E8E9, r.start, r.length};
    FilterCandidate e8{FilterType::E8, r.start, r.length};
    r.alternatives = {e8e9, e8};
    if (x86_64) r.alternatives.push_back({FilterType::X64, r.start, r.length});
  }
  return ranges;
}

// Portable executables for x86 and x86-64: the sections holding code.
std::vector<FilterRange> PortableExecutableCode(const uint8_t* data, size_t size) {
  if (size < 0x40 || data[0] != 'M' || data[1] != 'Z') return {};
  uint32_t pe = U32(data + 0x3C);
  if (uint64_t(pe) + 24 > size || std::memcmp(data + pe, "PE\0\0", 4) != 0) return {};
  uint16_t machine = U16(data + pe + 4);
  if (machine != 0x14C && machine != 0x8664) return {};
  uint32_t sections = U16(data + pe + 6);
  uint64_t table = uint64_t(pe) + 24 + U16(data + pe + 20);
  std::vector<FilterRange> code;
  for (uint32_t i = 0; i < sections && table + 40 * (i + 1) <= size; i++) {
    const uint8_t* section = data + table + 40 * i;
    uint32_t characteristics = U32(section + 36);
    if ((characteristics & (0x20 | 0x20000000)) == 0) continue;  // code, executable
    FilterRange r;
    if (Clip(size, U32(section + 20), U32(section + 16), r)) code.push_back(r);
  }
  return WithCodeFilters(code, machine == 0x8664);
}

// ELF files for x86 and x86-64 (little-endian): the executable sections.
std::vector<FilterRange> ElfCode(const uint8_t* data, size_t size) {
  if (size < 64 || std::memcmp(data, "\x7F" "ELF", 4) != 0 || data[5] != 1) return {};
  const bool is64 = data[4] == 2;
  uint16_t machine = U16(data + 18);
  if (machine != 3 && machine != 62) return {};
  uint64_t sectionTable = is64 ? U64(data + 40) : U32(data + 32);
  uint16_t entrySize = U16(data + (is64 ? 58 : 46));
  uint16_t count = U16(data + (is64 ? 60 : 48));
  if (entrySize < (is64 ? 64 : 40)) return {};
  std::vector<FilterRange> code;
  for (uint32_t i = 0; i < count && sectionTable + uint64_t(entrySize) * (i + 1) <= size; i++) {
    const uint8_t* s = data + sectionTable + uint64_t(entrySize) * i;
    uint32_t type = U32(s + 4);
    uint64_t flags = is64 ? U64(s + 8) : U32(s + 8);
    uint64_t offset = is64 ? U64(s + 24) : U32(s + 16);
    uint64_t length = is64 ? U64(s + 32) : U32(s + 20);
    if (type == 8 || (flags & 4) == 0) continue;  // no bytes in the file, or not executable
    FilterRange r;
    if (Clip(size, offset, length, r)) code.push_back(r);
  }
  return WithCodeFilters(code, machine == 62);
}

// PCM WAVE: the sample data, with the filters for interleaved byte channels.
std::vector<FilterRange> WaveSamples(const uint8_t* data, size_t size) {
  if (size < 44 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return {};
  uint32_t blockAlign = 0, channels = 0, bits = 0;
  for (uint64_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = data + at;
    uint64_t length = U32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16 && at + 8 + 16 <= size) {
      uint16_t format = U16(chunk + 8);
      if (format != 1 && format != 0xFFFE) return {};
      channels = U16(chunk + 10);
      blockAlign = U16(chunk + 20);
      bits = U16(chunk + 22);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      FilterRange r;
      if (blockAlign == 0 || blockAlign > 32 || !Clip(size, at + 8, length, r)) return {};
      r.alternatives.push_back({FilterType::AUDIO, r.start, r.length, blockAlign});
      r.alternatives.push_back({FilterType::DELTA, r.start, r.length, blockAlign});
      if (bits == 16 && channels > 0 && channels * 2 == blockAlign)
        r.alternatives.push_back({FilterType::WORD_DELTA, r.start, r.length, channels});
      return {r};
    }
    at += 8 + length + (length & 1);
  }
  return {};
}

// Uncompressed bitmaps of 24 and 32 bits per pixel: the pixel rows.
std::vector<FilterRange> BitmapPixels(const uint8_t* data, size_t size) {
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return {};
  uint32_t pixels = U32(data + 10);
  int32_t width = int32_t(U32(data + 18)), height = int32_t(U32(data + 22));
  uint16_t bitsPerPixel = U16(data + 28);
  uint32_t compression = U32(data + 30);
  if (U32(data + 14) < 40 || width <= 0 || height == 0 || compression != 0) return {};
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return {};
  uint64_t stride = (uint64_t(width) * (bitsPerPixel / 8) + 3) & ~uint64_t(3);
  FilterRange r;
  if (!Clip(size, pixels, stride * uint64_t(height < 0 ? -int64_t(height) : height), r)) return {};
  if (bitsPerPixel == 24 && stride % 3 == 0 && stride <= kCopyingBlock)
    r.alternatives.push_back({FilterType::RGB, r.start, r.length, 0, uint32_t(stride), 0});
  r.alternatives.push_back({FilterType::DELTA, r.start, r.length, bitsPerPixel / 8u});
  return {r};
}

double Entropy(const uint32_t counts[256], size_t total) {
  double bits = 0;
  for (int i = 0; i < 256; i++)
    if (counts[i]) bits -= counts[i] * std::log2(double(counts[i]) / double(total));
  return bits;
}

// Anything else that is not text: byte channels whose differences are far
// more predictable than the bytes, as in tables of records.
std::vector<FilterRange> SlowChannels(const uint8_t* data, size_t size) {
  if (size < 4096) return {};
  size_t sampleStart = size > 65536 ? (size - 65536) / 2 : 0, sampleSize = std::min<size_t>(size, 65536);
  const uint8_t* sample = data + sampleStart;
  size_t text = 0;
  for (size_t i = 0; i < sampleSize; i++) text += (sample[i] >= 0x20 && sample[i] < 0x7F) || sample[i] == '\n' || sample[i] == '\r' || sample[i] == '\t';
  if (text * 10 > sampleSize * 9) return {};

  uint32_t counts[256] = {};
  for (size_t i = 0; i < sampleSize; i++) counts[sample[i]]++;
  double plain = Entropy(counts, sampleSize);
  double best = plain * 0.85;  // only clearly better channels count
  uint32_t bestChannels = 0;
  for (uint32_t channels : {1u, 2u, 3u, 4u, 6u, 8u, 12u, 16u}) {
    uint32_t deltas[256] = {};
    for (size_t i = channels; i < sampleSize; i++) deltas[uint8_t(sample[i] - sample[i - channels])]++;
    double bits = Entropy(deltas, sampleSize - channels);
    if (bits < best) {
      best = bits;
      bestChannels = channels;
    }
  }
  if (bestChannels == 0) return {};
  FilterRange r{0, size, {}};
  r.alternatives.push_back({FilterType::DELTA, 0, size, bestChannels});
  if (bestChannels % 2 == 0) r.alternatives.push_back({FilterType::WORD_DELTA, 0, size, bestChannels / 2});
  return {r};
}

// The block size for a filter: as large as the decoder takes, in whole units.
size_t BlockSize(const FilterCandidate& c) {
  switch (c.type) {
    case FilterType::E8:
    case FilterType::E8E9:
    case FilterType::X64:
      return kInPlaceBlock;
    case FilterType::DELTA:
    case FilterType::AUDIO:
      return kCopyingBlock / c.channels * c.channels;
    case FilterType::RGB:
      return kCopyingBlock / c.width * c.width;
    case FilterType::WORD_DELTA:
      return kInPlaceBlock / (2 * c.channels) * (2 * c.channels);
  }
  return 0;
}

// Transforms one block and describes its invocation; false leaves it as it is.
bool FilterBlock(const FilterCandidate& c, size_t fileOffset, std::vector<uint8_t>& block, FilterUse& use) {
  use.blockStart = uint32_t(fileOffset);
  use.blockLength = uint32_t(block.size());
  switch (c.type) {
    case FilterType::E8:
    case FilterType::E8E9:
      use.bytecode = StandardFilterBytecode(c.type == FilterType::E8 ? StandardFilterKind::E8 : StandardFilterKind::E8E9);
      return ForwardE8(block, uint32_t(fileOffset), c.type == FilterType::E8E9);
    case FilterType::DELTA:
      use.bytecode = StandardFilterBytecode(StandardFilterKind::DELTA);
      use.registers[0] = c.channels;
      use.registerMask = 1;
      return ForwardDelta(block, c.channels);
    case FilterType::AUDIO:
      use.bytecode = StandardFilterBytecode(StandardFilterKind::AUDIO);
      use.registers[0] = c.channels;
      use.registerMask = 1;
      return ForwardAudio(block, c.channels);
    case FilterType::RGB:
      use.bytecode = StandardFilterBytecode(StandardFilterKind::RGB);
      use.registers[0] = c.width + 3;
      use.registers[1] = c.redPosition;
      use.registerMask = 3;
      return ForwardRgb(block, c.width, c.redPosition);
    case FilterType::X64:
      use.bytecode = X64CodeBytecode();
      return ForwardX64(block, uint32_t(fileOffset));
    case FilterType::WORD_DELTA:
      use.bytecode = WordDeltaBytecode();
      use.registers[0] = c.channels;
      use.registerMask = 1;
      return ForwardWordDelta(block, c.channels);
  }
  return false;
}

size_t CompressedSize(const std::vector<uint8_t>& data, int level, const std::vector<FilterUse>& uses) {
  LzEncoder encoder(level);
  size_t bytes = encoder.EncodeFile(data.data(), data.size(), false).size();
  if (!uses.empty()) bytes += uses.front().bytecode.size() + kRecordBytes * uses.size();
  return bytes;
}

}  // namespace

std::vector<FilterRange> FindFilterRanges(const uint8_t* data, size_t size) {
  for (auto find : {PortableExecutableCode, ElfCode, WaveSamples, BitmapPixels}) {
    std::vector<FilterRange> ranges = find(data, size);
    if (!ranges.empty()) return ranges;
  }
  return SlowChannels(data, size);
}

FilteredData ApplyFilters(const uint8_t* data, size_t size, const std::vector<FilterCandidate>& chosen) {
  FilteredData result;
  result.data.assign(data, data + size);
  // Records go into the stream in the order of their blocks.
  std::vector<FilterCandidate> ordered = chosen;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const FilterCandidate& a, const FilterCandidate& b) { return a.start < b.start; });
  for (const FilterCandidate& c : ordered) {
    size_t end = std::min(c.start + c.length, size);
    size_t step = BlockSize(c);
    if (step == 0) continue;
    for (size_t at = c.start; at < end; at += step) {
      size_t length = std::min(step, end - at);
      std::vector<uint8_t> block(result.data.begin() + std::ptrdiff_t(at), result.data.begin() + std::ptrdiff_t(at + length));
      FilterUse use;
      if (!FilterBlock(c, at, block, use)) continue;
      std::copy(block.begin(), block.end(), result.data.begin() + std::ptrdiff_t(at));
      result.uses.push_back(std::move(use));
    }
  }
  return result;
}

std::vector<FilterCandidate> ChooseFilters(const uint8_t* data, const std::vector<FilterRange>& ranges, int level,
                                           TaskPool* pool) {
  // Every trial of every range: a sample from the start of the range, treated
  // as a file of its own, without a filter (alternative 0) and with each
  // alternative in turn.
  struct Trial {
    size_t range;
    size_t alternative;  // 0: none, else alternatives[alternative - 1]
    size_t bytes = SIZE_MAX;
  };
  std::vector<Trial> trials;
  for (size_t r = 0; r < ranges.size(); r++)
    for (size_t a = 0; a <= ranges[r].alternatives.size(); a++) trials.push_back({r, a});
  RunEach(pool, trials.size(), [&](size_t i) {
    Trial& trial = trials[i];
    const FilterRange& range = ranges[trial.range];
    size_t sampleSize = std::min(range.length, kTrialBytes);
    std::vector<uint8_t> sample(data + range.start, data + range.start + sampleSize);
    if (trial.alternative == 0) {
      trial.bytes = CompressedSize(sample, level, {});
      return;
    }
    FilterCandidate candidate = range.alternatives[trial.alternative - 1];
    candidate.start = 0;
    candidate.length = sampleSize;
    FilteredData filtered = ApplyFilters(sample.data(), sample.size(), {candidate});
    if (!filtered.uses.empty()) trial.bytes = CompressedSize(filtered.data, level, filtered.uses);
  });

  std::vector<FilterCandidate> chosen;
  for (size_t i = 0; i < trials.size();) {
    const FilterRange& range = ranges[trials[i].range];
    size_t best = trials[i].bytes;
    const FilterCandidate* winner = nullptr;
    for (size_t a = 1; a <= range.alternatives.size(); a++) {
      if (trials[i + a].bytes < best) {
        best = trials[i + a].bytes;
        winner = &range.alternatives[a - 1];
      }
    }
    if (winner) chosen.push_back(*winner);
    i += range.alternatives.size() + 1;
  }
  return chosen;
}

}  // namespace kovpack
