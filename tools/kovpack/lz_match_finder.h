#pragma once
// Match finder over the packer's history buffer: hash chains (fast) or binary
// trees (thorough: each tree orders the earlier positions of one hash by the
// bytes that follow them, so a search walks straight to the longest matches).
// Positions are indexes into the caller's buffer; the structures cover the
// last 4 MiB.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kovpack/lz_format.h"

namespace kovpack::lz {

// A table of buffer positions in memory that comes zero-filled from the
// system: the pages a small file never reaches cost neither time nor memory,
// so a new match finder is cheap. An entry holds the position plus one, so
// that zero stands for "none" (0xFFFFFFFF, which wraps to zero).
class PositionTable {
 public:
  PositionTable() = default;
  explicit PositionTable(size_t size);

  static uint32_t Stored(uint32_t pos) { return pos + 1; }
  static uint32_t Position(uint32_t stored) { return stored - 1; }

  uint32_t Get(size_t i) const { return Position(entries_[i]); }
  void Set(size_t i, uint32_t pos) { entries_[i] = Stored(pos); }
  // The raw entry, for code that links entries to each other.
  uint32_t* Entry(size_t i) { return &entries_[i]; }
  void Clear(size_t begin, size_t end);
  size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(uint32_t* p) const;
  };
  std::unique_ptr<uint32_t[], Free> entries_;
  size_t size_ = 0;
};

struct Match {
  uint32_t length;
  uint32_t distance;
};

class MatchFinder {
 public:
  enum class Kind { HashChain, BinaryTree };

  // depth: candidates examined per position; niceLength: a match this long
  // ends the search (the trees compare no further than this; longer matches
  // are extended by Extend).
  MatchFinder(Kind kind, int depth, uint32_t niceLength);

  // The buffer and the number of valid bytes in it; call again after the
  // buffer grows or moves (positions stay the same).
  void SetBuffer(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
  }
  // The buffer's first `delta` bytes were dropped (delta a multiple of the
  // window size): every stored position moves down by delta.
  void Rebase(uint32_t delta);
  // Forgets every position, for a new buffer. Call it while the buffer still
  // holds the bytes entered so far: after a small file only the entries those
  // positions used are cleared, found again through their hashes.
  void Reset();

  // Matches at `pos` of increasing length (at most kMaxMatchLength and the
  // end of the buffer), the nearest distance found for each length; then `pos`
  // is entered. Also reports the nearest two-byte match within 256 bytes in
  // *shortDistance (0 when there is none).
  size_t Find(uint32_t pos, Match* out, uint32_t* shortDistance);
  // Enters positions without searching (inside a chosen match).
  void Skip(uint32_t pos, uint32_t count);
  // Length of the match at pos with the distance, up to limit.
  uint32_t Extend(uint32_t pos, uint32_t distance, uint32_t limit) const {
    return MatchLength(pos - distance, pos, limit);
  }

  // The chains are indexed by position modulo the window size, so a
  // candidate stays valid up to one byte less than the window.
  static constexpr uint32_t kMaxDistance = kWindowSize - 1;
  static constexpr size_t kMaxMatches = 300;
  static constexpr uint32_t kMaxMatchLength = 260;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr int kHash4Bits = 20;
  static constexpr int kHash3Bits = 16;

  void Insert(uint32_t pos);
  void NoteEntered(uint32_t pos) {
    if (pos >= enteredEnd_) enteredEnd_ = pos + 1;
  }
  uint32_t MatchLength(uint32_t a, uint32_t b, uint32_t limit) const;
  // Walks (and re-links) the binary tree of pos's hash; records matches when out is given.
  size_t TreeSearch(uint32_t pos, uint32_t candidate, uint32_t maxLength, uint32_t best, Match* out, size_t found);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  Kind kind_;
  int depth_;
  uint32_t niceLength_;
  PositionTable head4_;
  PositionTable head3_;
  PositionTable head2_;
  PositionTable chain_;  // hash chains: one link per position
  PositionTable tree_;   // binary trees: two children per position
  // One past the highest position entered since the tables were last cleared
  // (kAllTables: clear them all).
  uint32_t enteredEnd_ = 0;
  static constexpr uint32_t kAllTables = 0xFFFFFFFFu;
};

}  // namespace kovpack::lz
