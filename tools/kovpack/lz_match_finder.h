#pragma once
// Hash-chain match finder over the packer's history buffer. Positions are
// indexes into the caller's buffer; the chains cover the last 4 MiB.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kovpack/lz_format.h"

namespace kovpack::lz {

struct Match {
  uint32_t length;
  uint32_t distance;
};

class MatchFinder {
 public:
  // chainDepth: candidates examined per position; niceLength: a match this
  // long ends the search.
  MatchFinder(int chainDepth, uint32_t niceLength);

  // The buffer and the number of valid bytes in it; call again after the
  // buffer grows or moves (positions stay the same).
  void SetBuffer(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
  }
  // The buffer's first `delta` bytes were dropped (delta a multiple of the
  // window size): every stored position moves down by delta.
  void Rebase(uint32_t delta);
  void Reset();

  // Matches at `pos` of increasing length (at most maxLength), the best
  // distance for each length found; then `pos` is entered into the chains.
  // Also reports the nearest two-byte match within 256 bytes in *shortMatch
  // (distance 0 when there is none).
  size_t Find(uint32_t pos, uint32_t maxLength, Match* out, uint32_t* shortDistance);
  // Enters positions without searching (inside a chosen match).
  void Skip(uint32_t pos, uint32_t count);

  // The chains are indexed by position modulo the window size, so a
  // candidate stays valid up to one byte less than the window.
  static constexpr uint32_t kMaxDistance = kWindowSize - 1;
  static constexpr size_t kMaxMatches = 300;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr int kHash4Bits = 20;
  static constexpr int kHash3Bits = 16;

  void Insert(uint32_t pos);
  uint32_t MatchLength(uint32_t a, uint32_t b, uint32_t limit) const;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int chainDepth_;
  uint32_t niceLength_;
  std::vector<uint32_t> head4_;
  std::vector<uint32_t> head3_;
  std::vector<uint32_t> head2_;
  std::vector<uint32_t> chain_;
};

}  // namespace kovpack::lz
