#pragma once
// The packer's LZ compressor for method 2.9: a match finder over a 4 MiB
// window, greedy, lazy or optimal parsing, Huffman tables rebuilt per block
// when the statistics change, and solid streams that continue across files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kovpack {

class LzEncoder {
 public:
  static constexpr int kFastest = 1;
  static constexpr int kBest = 5;

  // Level kFastest (greedy, short chains) to kBest (optimal parsing, long chains).
  explicit LzEncoder(int level = kBest);
  ~LzEncoder();
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // Compresses one file into its own packed stream. With continueSolid the
  // stream continues the previous file's: matches may reach into the earlier
  // files and the tables and recent distances carry over, as the decoder keeps
  // them for a file with the solid flag. Without it everything starts afresh.
  std::vector<uint8_t> EncodeFile(const uint8_t* data, size_t size, bool continueSolid);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovpack
