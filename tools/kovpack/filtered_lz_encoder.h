#pragma once
// Method 2.9 with filters: each file's data goes through the filters that pay
// for it (filter_planner.h: each range coded with and without them, on the
// pool's threads when the encoder has some) and then through the LZ encoder,
// with a filter record at the start of each filtered block. In a solid stream
// the decoder's filter table carries over from file to file, and so does the
// record writer's.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kovpack/encoder.h"
#include "kovpack/filter_planner.h"
#include "kovpack/filter_record_writer.h"
#include "kovpack/lz_encoder.h"

namespace kovpack {

class FilteredLzEncoder : public Encoder {
 public:
  // Level as LzEncoder's; without filters the output is LzEncoder's. Our
  // x86-64 code filter (FilterType::X64) is tried only with x64Filter: the
  // module interprets it, which on the DLLs of bench/installers.sh costs the
  // install about 0.11 s of processor time for the 92 KB (1.9%) it saves,
  // more than those bytes save in download time at 1 MB/s.
  explicit FilteredLzEncoder(int level = LzEncoder::kBest, bool useFilters = true, bool x64Filter = false);

  std::vector<uint8_t> EncodeFile(std::span<const uint8_t> data, bool continueSolid) override;
  uint8_t Method() const override { return uint8_t(0x30 + level_); }
  std::unique_ptr<Encoder> MakeAnother() const override;
  void UseTaskPool(TaskPool* pool) override { pool_ = pool; }

  // With the given filters instead of the planner's choice (tests, benchmarks).
  std::vector<uint8_t> EncodeFileWith(std::span<const uint8_t> data, bool continueSolid,
                                      const std::vector<FilterCandidate>& filters);
  // For streams that mix coders (LzEncoder's SkipFile, EndTablesMarker). The
  // filter table stays as the decoder keeps it, or starts empty with the stream.
  void SkipFile(std::span<const uint8_t> data, bool continueSolid) {
    if (!continueSolid) records_.Reset();
    lz_.SkipFile(data.data(), data.size(), continueSolid);
  }
  bool DecoderKeepsTables() const { return lz_.DecoderKeepsTables(); }
  std::vector<uint8_t> EndTablesMarker() { return lz_.EndTablesMarker(); }
  std::vector<uint8_t> EndTablesMarkerBytes() const { return lz_.EndTablesMarkerBytes(); }

  // Taking the last file back (LzEncoder::UndoFile): the filter table too
  // goes back to what the decoder keeps.
  struct Mark {
    LzEncoder::Mark lz;
    FilterRecordWriter records;
  };
  Mark MarkState() const { return {lz_.MarkState(), records_}; }
  void UndoFile(const Mark& mark, std::span<const uint8_t> data);

  // The filters the last file got, and how many files got any.
  const std::vector<FilterCandidate>& lastFilters() const { return lastFilters_; }
  uint64_t filteredFiles() const { return filteredFiles_; }

 private:
  int level_;
  bool useFilters_;
  bool x64Filter_;
  TaskPool* pool_ = nullptr;
  LzEncoder lz_;
  FilterRecordWriter records_;
  bool lastFileStartedStream_ = false;
  std::vector<FilterCandidate> lastFilters_;
  uint64_t filteredFiles_ = 0;
};

}  // namespace kovpack
