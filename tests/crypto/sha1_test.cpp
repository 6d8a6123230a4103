/*
 * Checks the SHA-1 routines against the FIPS 180-1 digests, fed in pieces of several sizes, with
 * and without the preserve-input flag. Hashing runs Sha1Init, then any number of Sha1Update calls,
 * then Sha1Final, with the flag passed to both of the latter. Without the flag, whole blocks taken
 * straight from the caller's data come back overwritten with schedule words W[64..79]. These
 * checks pin down exactly which bytes change. A last check forces the low word of the bit count
 * past 2^32 and checks the carry into the high word.
 */
#include "crypto/sha1.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Digest = std::array<uint32_t, 5>;

// The message is taken by value because without the flag hashing may overwrite it, and the known
// vectors must stay intact for the next run.
Digest HashInPieces(std::vector<uint8_t> message, size_t pieceSize, bool preserveInput) {
  Sha1Context context;
  Sha1Init(&context);
  for (size_t offset = 0; offset < message.size(); offset += pieceSize) {
    // The last piece may be short: a million bytes in 63-byte pieces end with a 1-byte piece.
    size_t size = std::min(pieceSize, message.size() - offset);
    Sha1Update(&context, message.data() + offset, size, preserveInput);
  }
  Digest digest;
  Sha1Final(&context, digest.data(), preserveInput);
  return digest;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// FIPS 180-1, appendices A, B and C.
struct KnownDigest {
  std::string name;
  std::vector<uint8_t> message;
  Digest digest;
};

std::vector<KnownDigest> KnownDigests() {
  return {
      {"abc", Bytes("abc"), {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D}},
      {"two blocks", Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       {0x84983E44, 0x1C3BD26E, 0xBAAE4AA1, 0xF95129E5, 0xE54670F1}},
      {"million a", std::vector<uint8_t>(1000000, 'a'), {0x34AA973C, 0xD4C4DAA4, 0xF61EEB2B, 0xDBAD2731, 0x6534016F}},
  };
}

TEST(Sha1, StandardVectorsWithEitherFlagAndAnyFeedSize) {
  for (const KnownDigest& known : KnownDigests()) {
    for (bool preserveInput : {true, false}) {
      // Piece sizes of 1 and 63 keep every block split across calls, while 64 matches the block
      // size. With 200 and the whole message, full blocks come straight from the caller's data.
      for (size_t pieceSize : {size_t(1), size_t(63), size_t(64), size_t(200), known.message.size()}) {
        SCOPED_TRACE(known.name + " preserve=" + std::to_string(preserveInput) + " piece=" + std::to_string(pieceSize));
        EXPECT_EQ(HashInPieces(known.message, pieceSize, preserveInput), known.digest);
      }
    }
  }
}

// The message schedule of one block computed here directly from FIPS 180-1:
// W[0..15] from the block read big-endian, W[t] = ROTL1(W[t-3]^W[t-8]^W[t-14]^W[t-16]).
std::array<uint32_t, 80> MessageSchedule(const uint8_t* block) {
  std::array<uint32_t, 80> w{};
  for (int t = 0; t < 16; t++)
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 | block[4 * t + 3];
  for (int t = 16; t < 80; t++) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (x << 1) | (x >> 31);
  }
  return w;
}

TEST(Sha1, WithoutPreserveInputOnlyBlocksTakenFromTheCallersDataAreOverwritten) {
  // 130 bytes: two whole blocks and 2 left over.
  std::vector<uint8_t> original(130);
  for (size_t i = 0; i < original.size(); i++) original[i] = uint8_t(i * 7 + 3);

  std::vector<uint8_t> preserved = original;
  Sha1Context context;
  Sha1Init(&context);
  // With the flag set, the data must come back unchanged.
  Sha1Update(&context, preserved.data(), preserved.size(), true);
  EXPECT_EQ(preserved, original);

  // A fresh context takes bytes 0-63 through its own buffer, 64-127 in place and
  // keeps 128-129 for later: only the middle block changes, to W[64..79]
  // little-endian.
  std::vector<uint8_t> altered = original;
  Sha1Init(&context);
  Sha1Update(&context, altered.data(), altered.size(), false);
  // Only bytes 64 to 127 were hashed in place, so only their schedule gives the expected bytes.
  std::array<uint32_t, 80> w = MessageSchedule(original.data() + 64);
  std::vector<uint8_t> expected = original;
  for (int i = 0; i < 16; i++) {
    for (int b = 0; b < 4; b++) expected[64 + 4 * i + b] = uint8_t(w[64 + i] >> (8 * b));
  }
  EXPECT_EQ(altered, expected);

  // Where the in-place blocks lie depends on what the context already holds.
  std::vector<uint8_t> afterTen = original;
  Sha1Init(&context);
  uint8_t head[10] = {};
  // After 10 buffered bytes, the first 54 bytes fill the context's buffer. Bytes 54 to 117 form
  // the one block hashed in place, and the last 12 bytes are kept.
  Sha1Update(&context, head, sizeof(head), false);
  Sha1Update(&context, afterTen.data(), afterTen.size(), false);
  w = MessageSchedule(original.data() + 54);
  expected = original;
  for (int i = 0; i < 16; i++) {
    for (int b = 0; b < 4; b++) expected[54 + 4 * i + b] = uint8_t(w[64 + i] >> (8 * b));
  }
  EXPECT_EQ(afterTen, expected);
}

TEST(Sha1, BitCountCarriesIntoTheHighWord) {
  Sha1Context context{};
  Sha1Init(&context);
  // 0xFFFFFFF8 plus the 16 bits of two bytes is 0x1_00000008: the low word becomes 8 and 1 carries
  // into the high word, which Sha1Init left at zero.
  context.bitCount[0] = 0xFFFFFFF8;
  uint8_t data[2] = {1, 2};
  Sha1Update(&context, data, 2, true);
  EXPECT_EQ(context.bitCount[0], 8u);
  EXPECT_EQ(context.bitCount[1], 1u);
}

}  // namespace
