/*
 * Checks the AesDecryptor's CBC decryption against published vectors, on the table path and, where
 * the processor has it, the instruction path. It also checks the lookup tables, and that split
 * calls, in-place work and the choice of path all give the result of one call. It covers zero,
 * negative, null and partial-block input, and a second Init. Each case picks a path with UsePath,
 * keys the cipher with Init, then calls DecryptCbc. The chain field carries the last ciphertext
 * block from one call to the next.
 */
#include "crypto/aes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/test_bytes.h"

namespace {

// Every path this processor can run; the table path always.
std::vector<AesPath> AvailablePaths() {
  // The table path is always listed, so every test still runs on processors without AES
  // instructions; the instruction path is added only when AesInstructionsAvailable reports it.
  std::vector<AesPath> paths{AesPath::Tables};
  if (AesInstructionsAvailable()) paths.push_back(AesPath::Instructions);
  return paths;
}

// Used only for trace labels, so any value other than Tables reads as "instructions".
const char* PathName(AesPath path) { return path == AesPath::Tables ? "tables" : "instructions"; }

// All fields are hex strings; ciphertext and plaintext have equal length, a multiple of 16 bytes.
struct CbcVector {
  const char* name;
  const char* key;
  const char* iv;
  const char* plaintext;
  const char* ciphertext;
};

// FIPS-197 appendices B and C.1 (single blocks, zero IV) and the CBC-AES128
// example of NIST SP 800-38A, F.2.
const CbcVector kVectors[] = {
    {"FIPS-197 B", "2b7e151628aed2a6abf7158809cf4f3c", "00000000000000000000000000000000",
     "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"SP 800-38A F.2", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
};

TEST(AesDecryptor, StandardVectorsOnEveryPath) {
  for (AesPath path : AvailablePaths()) {
    for (const CbcVector& vector : kVectors) {
      SCOPED_TRACE(std::string(vector.name) + " on " + PathName(path));
      AesDecryptor aes;
      // AvailablePaths lists only paths this processor has, so UsePath is expected to succeed for
      // each.
      ASSERT_TRUE(aes.UsePath(path));
      aes.Init(Hex(vector.key).data(), Hex(vector.iv).data());
      std::vector<uint8_t> data = Hex(vector.ciphertext);
      // Input and output are the same buffer; the return value is the number of bytes decrypted,
      // e.g. 64 for the four-block F.2 vector.
      EXPECT_EQ(aes.DecryptCbc(data.data(), ptrdiff_t(data.size()), data.data()), ptrdiff_t(data.size()));
      EXPECT_EQ(data, Hex(vector.plaintext));
      // The chain ends on the last ciphertext block.
      const std::vector<uint8_t> ciphertext = Hex(vector.ciphertext);
      // For the one-block vectors this is the whole ciphertext; for F.2 it is bytes 48 to 63.
      std::vector<uint8_t> lastBlock(ciphertext.end() - 16, ciphertext.end());
      EXPECT_EQ(std::vector<uint8_t>(aes.chain, aes.chain + 16), lastBlock);
    }
  }
}

TEST(AesDecryptor, TablesMatchTheStandardSbox) {
  const AesTables& tables = GetAesTables();
  EXPECT_EQ(tables.sbox[0x00], 0x63);
  EXPECT_EQ(tables.sbox[0x53], 0xED);  // the worked example of FIPS-197 5.1.1
  EXPECT_EQ(tables.sbox[0xFF], 0x16);
  // Holding for all 256 inputs, this also proves sbox is a permutation, since two equal outputs
  // could not map back to two different inputs.
  for (int x = 0; x < 256; x++) ASSERT_EQ(tables.inverseSbox[tables.sbox[x]], x);
  // With roundConstants[0] as 0x01, these are the ninth and tenth constants, where doubling 0x80
  // wraps through the field reduction to 0x1B and then 0x36.
  EXPECT_EQ(tables.roundConstants[8], 0x1B);
  EXPECT_EQ(tables.roundConstants[9], 0x36);
}

// A long stream decrypted in pieces of whole blocks, in place or into another
// buffer, gives what one call gives; the path makes no difference either. The
// sizes reach past the instruction path's eight-block groups and their tail.
TEST(AesDecryptor, PiecesPathsAndInPlaceAllAgree) {
  const std::vector<uint8_t> key = RandomBytes(16, 1), iv = RandomBytes(16, 2);
  // 203 blocks, 3248 bytes.
  const std::vector<uint8_t> ciphertext = RandomBytes(16 * 203, 3);

  AesDecryptor reference;
  // The table path serves as reference because it exists on every processor.
  reference.UsePath(AesPath::Tables);
  reference.Init(key.data(), iv.data());
  std::vector<uint8_t> expected(ciphertext.size());
  ASSERT_EQ(reference.DecryptCbc(ciphertext.data(), ptrdiff_t(ciphertext.size()), expected.data()),
            ptrdiff_t(ciphertext.size()));

  // The pieces sum to exactly 203 blocks. Pieces of 9 and 17 give one or two eight-block groups
  // plus a one-block tail, and 7 gives a tail alone.
  const std::vector<size_t> pieceBlocks = {1, 2, 7, 8, 9, 17, 3, 64, 1, 91};
  for (AesPath path : AvailablePaths()) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(PathName(path)) + (inPlace ? " in place" : " copying"));
      AesDecryptor aes;
      ASSERT_TRUE(aes.UsePath(path));
      aes.Init(key.data(), iv.data());
      std::vector<uint8_t> data = ciphertext, out(ciphertext.size());
      size_t offset = 0;
      for (size_t blocks : pieceBlocks) {
        size_t size = std::min(blocks * 16, data.size() - offset);
        // In place, each piece's last ciphertext block must be kept for the chain before it is
        // overwritten. Copying leaves the input intact, so both modes are needed to catch a chain
        // taken from the wrong buffer.
        uint8_t* target = inPlace ? data.data() + offset : out.data() + offset;
        ASSERT_EQ(aes.DecryptCbc(data.data() + offset, ptrdiff_t(size), target), ptrdiff_t(size));
        offset += size;
      }
      ASSERT_EQ(offset, data.size());
      EXPECT_EQ(inPlace ? data : out, expected);
    }
  }
}

TEST(AesDecryptor, PartialBlockIsLeftAloneAndEmptyCallsChangeNothing) {
  const std::vector<uint8_t> key = RandomBytes(16, 4), iv = RandomBytes(16, 5);
  // One whole block plus a 4-byte remainder.
  const std::vector<uint8_t> ciphertext = RandomBytes(20, 6);
  for (AesPath path : AvailablePaths()) {
    SCOPED_TRACE(PathName(path));
    AesDecryptor aes;
    ASSERT_TRUE(aes.UsePath(path));
    aes.Init(key.data(), iv.data());

    std::vector<uint8_t> data = ciphertext;
    // Zero, negative and null input each return 0, and none of them touches the data or the chain,
    // as the next two checks show.
    EXPECT_EQ(aes.DecryptCbc(data.data(), 0, data.data()), 0);
    EXPECT_EQ(aes.DecryptCbc(data.data(), -16, data.data()), 0);
    EXPECT_EQ(aes.DecryptCbc(nullptr, 16, data.data()), 0);
    EXPECT_EQ(data, ciphertext);
    EXPECT_EQ(std::vector<uint8_t>(aes.chain, aes.chain + 16), iv);

    // Only the whole block is decrypted: 20 bytes return 16, the last 4 bytes stay ciphertext, and
    // the chain holds the first ciphertext block.
    EXPECT_EQ(aes.DecryptCbc(data.data(), 20, data.data()), 16);
    EXPECT_NE(std::vector<uint8_t>(data.begin(), data.begin() + 16), std::vector<uint8_t>(ciphertext.begin(), ciphertext.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 16, data.end()), std::vector<uint8_t>(ciphertext.begin() + 16, ciphertext.end()));
    EXPECT_EQ(std::vector<uint8_t>(aes.chain, aes.chain + 16), std::vector<uint8_t>(ciphertext.begin(), ciphertext.begin() + 16));
  }
}

TEST(AesDecryptor, InitRestartsTheChainWithANewKey) {
  // F.2 and C.1 differ in both key and IV, so a stale key schedule or chain would show in the
  // result.
  const CbcVector& first = kVectors[2];
  const CbcVector& second = kVectors[1];
  AesDecryptor aes;
  aes.Init(Hex(first.key).data(), Hex(first.iv).data());
  std::vector<uint8_t> data = Hex(first.ciphertext);
  // After 32 bytes the chain holds F.2's second ciphertext block. C.1's plaintext comes out only
  // if Init replaces it with C.1's zero IV along with the key.
  aes.DecryptCbc(data.data(), 32, data.data());  // leave the chain mid-stream
  aes.Init(Hex(second.key).data(), Hex(second.iv).data());
  data = Hex(second.ciphertext);
  aes.DecryptCbc(data.data(), 16, data.data());
  EXPECT_EQ(data, Hex(second.plaintext));
}

}  // namespace
