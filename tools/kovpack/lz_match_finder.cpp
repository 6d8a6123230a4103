#include "kovpack/lz_match_finder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kovpack::lz {

namespace {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t Hash4(const uint8_t* p, int bits) { return (Load32(p) * 2654435761u) >> (32 - bits); }

inline uint32_t Hash3(const uint8_t* p, int bits) {
  uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  return (v * 506832829u) >> (32 - bits);
}

inline uint32_t Hash2(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

}  // namespace

PositionTable::PositionTable(size_t size)
    : entries_(static_cast<uint32_t*>(std::calloc(size, sizeof(uint32_t)))), size_(size) {
  if (!entries_) throw std::bad_alloc();
}

void PositionTable::Free::operator()(uint32_t* p) const { std::free(p); }

void PositionTable::Clear(size_t begin, size_t end) {
  if (end > begin) std::memset(entries_.get() + begin, 0, (end - begin) * sizeof(uint32_t));
}

MatchFinder::MatchFinder(Kind kind, int depth, uint32_t niceLength)
    : kind_(kind),
      depth_(depth),
      niceLength_(niceLength),
      head4_(size_t(1) << kHash4Bits),
      head3_(size_t(1) << kHash3Bits),
      head2_(size_t(1) << 16) {
  if (kind == Kind::HashChain) chain_ = PositionTable(kWindowSize);
  else tree_ = PositionTable(size_t(2) * kWindowSize);
}

void MatchFinder::Reset() {
  // Clearing all tables takes milliseconds (tens of MiB); a packer given many
  // small files would spend most of its time on it.
  const uint32_t used = enteredEnd_;
  enteredEnd_ = 0;
  if (used == 0) return;
  if (used > kWindowSize) {
    for (PositionTable* table : {&head4_, &head3_, &head2_, &chain_, &tree_}) table->Clear(0, table->size());
    return;
  }
  // Only positions below `used` were entered; the heads hold nothing else.
  // Up to this many positions, finding their head entries again through the
  // hashes is cheaper than clearing the head tables whole.
  constexpr uint32_t kRehashLimit = 1u << 16;
  if (used <= kRehashLimit) {
    for (uint32_t pos = 0; pos < used && size_t(pos) + 4 <= size_; pos++) {
      const uint8_t* p = data_ + pos;
      head4_.Set(Hash4(p, kHash4Bits), kNone);
      head3_.Set(Hash3(p, kHash3Bits), kNone);
      head2_.Set(Hash2(p), kNone);
    }
  } else {
    for (PositionTable* table : {&head4_, &head3_, &head2_}) table->Clear(0, table->size());
  }
  chain_.Clear(0, std::min<size_t>(used, chain_.size()));
  tree_.Clear(0, std::min<size_t>(2 * size_t(used), tree_.size()));
}

void MatchFinder::Rebase(uint32_t delta) {
  enteredEnd_ = kAllTables;
  for (PositionTable* table : {&head4_, &head3_, &head2_, &chain_, &tree_}) {
    for (size_t i = 0; i < table->size(); i++) {
      uint32_t pos = table->Get(i);
      table->Set(i, (pos == kNone || pos < delta) ? kNone : pos - delta);
    }
  }
}

uint32_t MatchFinder::MatchLength(uint32_t a, uint32_t b, uint32_t limit) const {
  const uint8_t* p = data_ + a;
  const uint8_t* q = data_ + b;
  uint32_t length = 0;
  while (length + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, p + length, 8);
    std::memcpy(&y, q + length, 8);
    if (x != y) return length + uint32_t(__builtin_ctzll(x ^ y) >> 3);
    length += 8;
  }
  while (length < limit && p[length] == q[length]) length++;
  return length;
}

void MatchFinder::Insert(uint32_t pos) {
  if (size_t(pos) + 4 > size_) return;
  NoteEntered(pos);
  const uint8_t* p = data_ + pos;
  uint32_t h4 = Hash4(p, kHash4Bits);
  uint32_t previous = head4_.Get(h4);
  head4_.Set(h4, pos);
  head3_.Set(Hash3(p, kHash3Bits), pos);
  head2_.Set(Hash2(p), pos);
  if (kind_ == Kind::HashChain) {
    chain_.Set(pos & (kWindowSize - 1), previous);
  } else {
    uint32_t limit = uint32_t(std::min<size_t>({niceLength_, kMaxMatchLength, size_ - pos}));
    TreeSearch(pos, previous, limit, 0, nullptr, 0);
  }
}

void MatchFinder::Skip(uint32_t pos, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) Insert(pos + i);
}

size_t MatchFinder::TreeSearch(uint32_t pos, uint32_t candidate, uint32_t maxLength, uint32_t best, Match* out,
                               size_t found) {
  // The new position becomes the root; the walk splits the old tree into the
  // positions whose following bytes sort below the new ones (left) and above
  // them (right). Every candidate is compared from its first byte, so that a
  // reported match never rests on the tree's order alone.
  // The links are written as stored entries (PositionTable::Stored).
  uint32_t* left = tree_.Entry(2 * size_t(pos & (kWindowSize - 1)));
  uint32_t* right = left + 1;
  const uint8_t* p = data_ + pos;
  for (int depth = depth_;; depth--) {
    if (candidate == kNone || candidate >= pos || pos - candidate > kMaxDistance || depth == 0) {
      *left = *right = PositionTable::Stored(kNone);
      return found;
    }
    uint32_t* pair = tree_.Entry(2 * size_t(candidate & (kWindowSize - 1)));
    uint32_t length = MatchLength(candidate, pos, maxLength);
    if (out != nullptr && length > best) {
      best = length;
      out[found++] = {length, pos - candidate};
    }
    if (length >= maxLength) {
      // Equal up to the limit: the new position takes the candidate's place.
      *left = pair[0];
      *right = pair[1];
      return found;
    }
    if (data_[candidate + length] < p[length]) {
      *left = PositionTable::Stored(candidate);
      left = pair + 1;
      candidate = PositionTable::Position(*left);
    } else {
      *right = PositionTable::Stored(candidate);
      right = pair;
      candidate = PositionTable::Position(*right);
    }
  }
}

size_t MatchFinder::Find(uint32_t pos, Match* out, uint32_t* shortDistance) {
  *shortDistance = 0;
  size_t found = 0;
  if (size_t(pos) + 4 > size_) return 0;
  uint32_t maxLength = uint32_t(std::min<size_t>(kMaxMatchLength, size_ - pos));
  const uint8_t* p = data_ + pos;
  uint32_t best = 1;

  auto consider = [&](uint32_t candidate) {
    if (candidate == kNone || candidate >= pos || best >= maxLength) return false;
    uint32_t distance = pos - candidate;
    if (distance > kMaxDistance) return false;
    if (data_[candidate + best] != p[best]) return true;
    uint32_t length = MatchLength(candidate, pos, maxLength);
    if (length > best) {
      best = length;
      out[found++] = {length, distance};
    }
    return true;
  };

  uint32_t near2 = head2_.Get(Hash2(p));
  if (near2 != kNone && near2 < pos && pos - near2 <= kMaxShortDistance) *shortDistance = pos - near2;
  consider(near2);
  if (best < 3) consider(head3_.Get(Hash3(p, kHash3Bits)));

  NoteEntered(pos);
  uint32_t h4 = Hash4(p, kHash4Bits);
  uint32_t candidate = head4_.Get(h4);
  head4_.Set(h4, pos);
  head3_.Set(Hash3(p, kHash3Bits), pos);
  head2_.Set(Hash2(p), pos);

  if (kind_ == Kind::HashChain) {
    chain_.Set(pos & (kWindowSize - 1), candidate);
    for (int depth = depth_; depth > 0 && best < maxLength && best < niceLength_; depth--) {
      if (!consider(candidate)) break;
      candidate = chain_.Get(candidate & (kWindowSize - 1));
    }
    return found;
  }

  uint32_t treeLimit = std::min(maxLength, niceLength_);
  size_t before = found;
  found = TreeSearch(pos, candidate, treeLimit, best, out, found);
  // A match as long as the tree compares may go on further.
  if (found > before && out[found - 1].length == treeLimit && treeLimit < maxLength)
    out[found - 1].length = MatchLength(pos - out[found - 1].distance, pos, maxLength);
  return found;
}

}  // namespace kovpack::lz
