#include "kovpack/filtered_lz_encoder.h"

#include <algorithm>

namespace kovpack {

namespace {

// Files up to this size are coded both ways before the filters are kept.
constexpr size_t kWholeFileCheck = 32u << 20;

}  // namespace

FilteredLzEncoder::FilteredLzEncoder(int level, bool useFilters)
    : level_(std::clamp(level, LzEncoder::kFastest, LzEncoder::kBest)), useFilters_(useFilters), lz_(level_) {}

std::vector<uint8_t> FilteredLzEncoder::EncodeFile(std::span<const uint8_t> data, bool continueSolid) {
  std::vector<FilterCandidate> filters;
  if (useFilters_) filters = ChooseFilters(data.data(), FindFilterRanges(data.data(), data.size()), level_);
  if (!filters.empty() && data.size() <= kWholeFileCheck) {
    // The trials looked at parts of the file; whether the whole file comes out
    // smaller is decided on the whole file, coded both ways on its own.
    FilterRecordWriter records = continueSolid ? records_ : FilterRecordWriter();
    FilteredData filtered = ApplyFilters(data.data(), data.size(), filters);
    std::vector<FilterMark> marks;
    for (const FilterUse& use : filtered.uses) marks.push_back({use.blockStart, records.Record(use)});
    size_t with = LzEncoder(level_).EncodeFile(filtered.data.data(), filtered.data.size(), false, marks).size();
    size_t without = LzEncoder(level_).EncodeFile(data.data(), data.size(), false).size();
    if (with >= without) filters.clear();
  }
  return EncodeFileWith(data, continueSolid, filters);
}

std::vector<uint8_t> FilteredLzEncoder::EncodeFileWith(std::span<const uint8_t> data, bool continueSolid,
                                                       const std::vector<FilterCandidate>& filters) {
  if (!continueSolid) records_.Reset();
  lastFilters_ = filters;
  FilteredData filtered = ApplyFilters(data.data(), data.size(), filters);
  if (!filtered.uses.empty()) filteredFiles_++;
  std::vector<FilterMark> marks;
  marks.reserve(filtered.uses.size());
  for (const FilterUse& use : filtered.uses) marks.push_back({use.blockStart, records_.Record(use)});
  return lz_.EncodeFile(filtered.data.data(), filtered.data.size(), continueSolid, marks);
}

}  // namespace kovpack
