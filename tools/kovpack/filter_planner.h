#pragma once
// Which filters a file gets. The planner looks at the content for ranges worth
// filtering (the code sections of x86 and x86-64 executables, the latter also
// with our x86-64 filter, the samples of
// PCM WAVE audio, the pixels of uncompressed bitmaps, tables of slowly changing
// byte channels), tries the filters that fit each range on a sample of it, and
// keeps one only when the compressed output gets smaller.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kovpack/filter_record_writer.h"

namespace kovpack {

enum class FilterType : uint8_t { E8, E8E9, DELTA, RGB, AUDIO, WORD_DELTA, X64 };

// A filter over a range of a file, with its parameters.
struct FilterCandidate {
  FilterType type = FilterType::E8E9;
  size_t start = 0;
  size_t length = 0;
  uint32_t channels = 0;     // DELTA, AUDIO: byte channels; WORD_DELTA: 16-bit channels
  uint32_t width = 0;        // RGB: bytes per row, a multiple of 3
  uint32_t redPosition = 0;  // RGB
};

// Ranges found by content, each with the filters to try on it (in order of
// preference when they compress equally). Ranges do not overlap.
struct FilterRange {
  size_t start = 0;
  size_t length = 0;
  std::vector<FilterCandidate> alternatives;
};
std::vector<FilterRange> FindFilterRanges(const uint8_t* data, size_t size);

// The data with the chosen filters' forward transformations applied, block by
// block, and the invocations that undo them, in stream order. The candidates
// must not overlap; a block the filter cannot take is left as it is.
struct FilteredData {
  std::vector<uint8_t> data;
  std::vector<FilterUse> uses;
};
FilteredData ApplyFilters(const uint8_t* data, size_t size, const std::vector<FilterCandidate>& chosen);

// For each range, the alternative whose output on the range (its first 8 MiB)
// compresses smallest at `level`, if that is smaller than without a filter.
// The trials run on the pool's threads when one is given.
class TaskPool;
std::vector<FilterCandidate> ChooseFilters(const uint8_t* data, const std::vector<FilterRange>& ranges, int level,
                                           TaskPool* pool = nullptr);

}  // namespace kovpack
