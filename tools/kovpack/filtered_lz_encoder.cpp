/*
 * Encodes each file by choosing filters for it, applying them, and handing the filtered data to
 * the LZ encoder with one filter record for each filtered block. EncodeFile finds candidate
 * ranges, drops the X64 alternatives unless they are enabled, and lets the planner choose, on the
 * pool's threads when one is set; EncodeFileWith does the rest for any given choice. The record
 * writer is reset whenever a file starts a new stream, so its table tracks the decoder's. UndoFile
 * rewinds both the LZ state and the record writer to a mark taken before the file.
 */
#include "kovpack/filtered_lz_encoder.h"

#include <algorithm>

#include "kovpack/task_pool.h"

namespace kovpack {

namespace {

// The filter records of the filtered data, written by `records`.
std::vector<FilterMark> RecordMarks(const FilteredData& filtered, FilterRecordWriter& records) {
  std::vector<FilterMark> marks;
  marks.reserve(filtered.uses.size());
  // The writer leaves out numbers and lengths that repeat, so records are made in the order of the
  // uses.
  for (const FilterUse& use : filtered.uses) marks.push_back({use.blockStart, records.Record(use)});
  return marks;
}

}  // namespace

FilteredLzEncoder::FilteredLzEncoder(int level, bool useFilters, bool x64Filter)
    : level_(std::clamp(level, LzEncoder::kFastest, LzEncoder::kBest)),
      useFilters_(useFilters),
      x64Filter_(x64Filter),
      lz_(level_) {}

std::unique_ptr<Encoder> FilteredLzEncoder::MakeAnother() const {
  return std::make_unique<FilteredLzEncoder>(level_, useFilters_, x64Filter_);
}

std::vector<uint8_t> FilteredLzEncoder::EncodeFile(std::span<const uint8_t> data, bool continueSolid) {
  std::vector<FilterCandidate> filters;
  if (useFilters_) {
    std::vector<FilterRange> ranges = FindFilterRanges(data.data(), data.size());
    if (!x64Filter_)
      for (FilterRange& range : ranges)
        std::erase_if(range.alternatives, [](const FilterCandidate& c) { return c.type == FilterType::X64; });
    filters = ChooseFilters(data.data(), ranges, level_, pool_);
  }
  return EncodeFileWith(data, continueSolid, filters);
}

std::vector<uint8_t> FilteredLzEncoder::EncodeFileWith(std::span<const uint8_t> data, bool continueSolid,
                                                       const std::vector<FilterCandidate>& filters) {
  if (!continueSolid) records_.Reset();
  // Kept so that UndoFile can restore an empty table for a file that started the stream.
  lastFileStartedStream_ = !continueSolid;
  lastFilters_ = filters;
  FilteredData filtered = ApplyFilters(data.data(), data.size(), filters);
  // Counts files with at least one applied filter, not filters.
  if (!filtered.uses.empty()) filteredFiles_++;
  return lz_.EncodeFile(filtered.data.data(), filtered.data.size(), continueSolid, RecordMarks(filtered, records_));
}

void FilteredLzEncoder::UndoFile(const Mark& mark, std::span<const uint8_t> data) {
  lz_.UndoFile(mark.lz, data.data(), data.size());
  // After undoing a file that started the stream the table starts empty; otherwise it returns to
  // the mark's copy.
  records_ = lastFileStartedStream_ ? FilterRecordWriter() : mark.records;
}

}  // namespace kovpack
