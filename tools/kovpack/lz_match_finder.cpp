#include "kovpack/lz_match_finder.h"

#include <cstring>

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

MatchFinder::MatchFinder(int chainDepth, uint32_t niceLength)
    : chainDepth_(chainDepth),
      niceLength_(niceLength),
      head4_(size_t(1) << kHash4Bits, kNone),
      head3_(size_t(1) << kHash3Bits, kNone),
      head2_(size_t(1) << 16, kNone),
      chain_(kWindowSize, kNone) {}

void MatchFinder::Reset() {
  std::fill(head4_.begin(), head4_.end(), kNone);
  std::fill(head3_.begin(), head3_.end(), kNone);
  std::fill(head2_.begin(), head2_.end(), kNone);
  std::fill(chain_.begin(), chain_.end(), kNone);
}

void MatchFinder::Rebase(uint32_t delta) {
  auto shift = [delta](std::vector<uint32_t>& table) {
    for (uint32_t& pos : table) pos = (pos == kNone || pos < delta) ? kNone : pos - delta;
  };
  shift(head4_);
  shift(head3_);
  shift(head2_);
  shift(chain_);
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
  const uint8_t* p = data_ + pos;
  uint32_t h4 = Hash4(p, kHash4Bits);
  chain_[pos & (kWindowSize - 1)] = head4_[h4];
  head4_[h4] = pos;
  head3_[Hash3(p, kHash3Bits)] = pos;
  head2_[Hash2(p)] = pos;
}

void MatchFinder::Skip(uint32_t pos, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) Insert(pos + i);
}

size_t MatchFinder::Find(uint32_t pos, uint32_t maxLength, Match* out, uint32_t* shortDistance) {
  *shortDistance = 0;
  size_t found = 0;
  if (maxLength < 2 || size_t(pos) + 4 > size_) return 0;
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

  uint32_t near2 = head2_[Hash2(p)];
  if (near2 != kNone && near2 < pos && pos - near2 <= kMaxShortDistance) *shortDistance = pos - near2;
  consider(near2);
  if (best < 3) consider(head3_[Hash3(p, kHash3Bits)]);

  uint32_t h4 = Hash4(p, kHash4Bits);
  uint32_t candidate = head4_[h4];
  for (int depth = chainDepth_; depth > 0 && best < maxLength && best < niceLength_; depth--) {
    if (!consider(candidate)) break;
    candidate = chain_[candidate & (kWindowSize - 1)];
  }
  Insert(pos);
  return found;
}

}  // namespace kovpack::lz
