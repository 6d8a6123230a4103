/*
 * Implements SHA-1 with a sixteen-word ring as the message schedule. Sha1Update keeps the 64-bit
 * bit count and buffers partial blocks, handing each complete block to Sha1Transform. Sha1Final
 * feeds the padding and the big-endian length through Sha1Update, then copies out the state and
 * wipes the context. preserveInput only decides whether Sha1Transform writes its final schedule
 * back over the block it hashed.
 */
#include "crypto/sha1.h"

#include <cstring>

#include "support/little_endian.h"
#include "support/memory.h"

namespace {

inline uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

inline uint32_t LoadBigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The message schedule lives in a ring of sixteen words: word t mod 16 holds W[t].
inline uint32_t NextScheduleWord(uint32_t w[16], int t) {
  // W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]); slot t & 15 still holds W[t-16] until it is
  // overwritten here.
  uint32_t next = RotateLeft(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
  w[t & 15] = next;
  return next;
}

}  // namespace

void Sha1Init(Sha1Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xEFCDAB89;
  context->state[2] = 0x98BADCFE;
  context->state[3] = 0x10325476;
  context->state[4] = 0xC3D2E1F0;
  context->bitCount[0] = 0;
  context->bitCount[1] = 0;
}

void Sha1Transform(uint32_t state[5], uint8_t block[64], bool preserveInput) {
  // The schedule is worked in a local ring; without preserveInput the ring's final
  // contents (W[64] to W[79]) are written back over the block, which is exactly
  // what working in the block itself would leave there.
  uint32_t w[16];
  for (int t = 0; t < 16; t++) w[t] = LoadBigEndian32(block + 4 * t);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  int t = 0;
  // Rounds 0 to 15 take the words straight from the block, and from t = 16 each round computes its
  // schedule word. The four groups of twenty rounds use choose, parity, majority and parity, each
  // group with its own constant.
  for (; t < 16; t++) {
    uint32_t temp = RotateLeft(a, 5) + ((b & c) | (~b & d)) + e + w[t] + 0x5A827999;
    e = d, d = c, c = RotateLeft(b, 30), b = a, a = temp;
  }
  for (; t < 20; t++) {
    uint32_t temp = RotateLeft(a, 5) + ((b & c) | (~b & d)) + e + NextScheduleWord(w, t) + 0x5A827999;
    e = d, d = c, c = RotateLeft(b, 30), b = a, a = temp;
  }
  for (; t < 40; t++) {
    uint32_t temp = RotateLeft(a, 5) + (b ^ c ^ d) + e + NextScheduleWord(w, t) + 0x6ED9EBA1;
    e = d, d = c, c = RotateLeft(b, 30), b = a, a = temp;
  }
  for (; t < 60; t++) {
    uint32_t temp = RotateLeft(a, 5) + ((b & c) | (b & d) | (c & d)) + e + NextScheduleWord(w, t) + 0x8F1BBCDC;
    e = d, d = c, c = RotateLeft(b, 30), b = a, a = temp;
  }
  for (; t < 80; t++) {
    uint32_t temp = RotateLeft(a, 5) + (b ^ c ^ d) + e + NextScheduleWord(w, t) + 0xCA62C1D6;
    e = d, d = c, c = RotateLeft(b, 30), b = a, a = temp;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;

  if (!preserveInput) {
    // After round 79, slot i holds W[64 + i], stored low byte first.
    for (int i = 0; i < 16; i++) StoreLittleEndian32(block + 4 * i, w[i]);
  }
}

void Sha1Update(Sha1Context* context, uint8_t* data, size_t length, bool preserveInput) {
  size_t held = (context->bitCount[0] >> 3) & 63;
  uint32_t lowBefore = context->bitCount[0];
  context->bitCount[0] += uint32_t(length << 3);
  if (context->bitCount[0] < lowBefore) context->bitCount[1]++;
  // length << 3 is added to the low word with a carry on wrap-around, and the bits that do not fit
  // the low word (length >> 29) go to the high word.
  context->bitCount[1] += uint32_t(uint64_t(length) >> 29);

  size_t used = 0;
  if (held + length >= 64) {
    used = 64 - held;
    memcpy(context->buffer + held, data, used);
    Sha1Transform(context->state, context->buffer, preserveInput);
    // Further whole blocks are hashed where they lie in the caller's data.
    for (; used + 64 <= length; used += 64) Sha1Transform(context->state, data + used, preserveInput);
    held = 0;
  }
  // Example: held 60 and length 10: 4 bytes complete the buffer, no whole block is left, and the
  // last 6 bytes start a new buffer.
  if (used < length) memcpy(context->buffer + held, data + used, length - used);
}

void Sha1Final(Sha1Context* context, uint32_t digest[5], bool preserveInput) {
  // The length is taken before padding, as eight big-endian bytes with the high word first, so 3
  // bytes hashed give 24 in lengthBytes[7].
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; i++) {
    uint32_t word = context->bitCount[i < 4 ? 1 : 0];
    lengthBytes[i] = uint8_t(word >> ((3 - (i & 3)) * 8));
  }
  uint8_t padding = 0x80;
  Sha1Update(context, &padding, 1, preserveInput);
  // Zero bytes are added until the count is 448 mod 512. That leaves exactly eight bytes of the
  // block for the length, which then completes the block inside the context buffer.
  while ((context->bitCount[0] & 511) != 448) {
    padding = 0;
    Sha1Update(context, &padding, 1, preserveInput);
  }
  Sha1Update(context, lengthBytes, 8, preserveInput);
  for (int i = 0; i < 5; i++) digest[i] = context->state[i];
  SecureWipe(context, sizeof(*context));
}
