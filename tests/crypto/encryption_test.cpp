// The packer's encryption against the module's decryption: the two were written
// apart, so a round trip checks both.
#include "kovpack/encryption.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/key_derivation.h"
#include "helpers/test_bytes.h"
#include "kovpack/aes_encryptor.h"

namespace {

TEST(AesCbcEncryptor, StandardVectors) {
  // FIPS-197 appendix C.1, one block.
  kovpack::AesCbcEncryptor single(Hex("000102030405060708090a0b0c0d0e0f").data(), Hex("00000000000000000000000000000000").data());
  std::vector<uint8_t> block = Hex("00112233445566778899aabbccddeeff");
  // With a zero IV, one CBC block equals the plain block cipher, so the ECB answer of C.1 applies
  // whichever way EncryptBlock treats the IV.
  single.EncryptBlock(block.data());
  EXPECT_EQ(block, Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));

  // NIST SP 800-38A F.2.1, encrypted in two calls to check the chain carries over.
  kovpack::AesCbcEncryptor cbc(Hex("2b7e151628aed2a6abf7158809cf4f3c").data(), Hex("000102030405060708090a0b0c0d0e0f").data());
  std::vector<uint8_t> data = Hex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  cbc.EncryptCbc(data.data(), 16);
  // This call must start from the chain the 16-byte call left, or blocks 2 to 4 would not match
  // the one-pass vector.
  cbc.EncryptCbc(data.data() + 16, 48);
  EXPECT_EQ(data, Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"));
  // 20 bytes is not a whole number of blocks, so the call throws.
  EXPECT_THROW(cbc.EncryptCbc(data.data(), 20), std::invalid_argument);
}

// Data is taken by value and decrypted in place, so the caller's packed copy stays intact. The
// last DeriveKeys argument false means the cipher is keyed rather than skipped.
std::vector<uint8_t> DecryptWithModule(const std::string& password, const uint8_t* salt, bool preserveInput,
                                       std::vector<uint8_t> data) {
  AesDecryptor aes;
  DeriveKeys(&aes, password.c_str(), salt, preserveInput, false);
  // In reads of 32 KiB as the decoders make them, the last one shorter.
  for (size_t offset = 0; offset < data.size(); offset += 32768) {
    // 32768 is a multiple of 16, so no block straddles two reads; 70000 bytes go as 32768, 32768
    // and 4464.
    size_t size = std::min<size_t>(32768, data.size() - offset);
    aes.DecryptCbc(data.data() + offset, ptrdiff_t(size), data.data() + offset);
  }
  return data;
}

TEST(EncryptPackedData, RoundTripsThroughTheModulesDecryption) {
  const std::string password = "correct horse battery staple, and then some more words to pass 64 bytes";
  const kovpack::Salt salt = kovpack::MakeRandomSalt();
  // Two calls giving the same salt would show that MakeRandomSalt does not vary.
  EXPECT_NE(salt, kovpack::MakeRandomSalt());
  // The decryption side takes version 36 and up as the preserve-input flag; see the call below.
  for (int unpVer : {29, 36}) {
    for (bool withSalt : {false, true}) {
      // Empty, under one block, exactly one block, one byte over, and many blocks spanning several
      // 32 KiB reads.
      for (size_t size : {size_t(0), size_t(1), size_t(16), size_t(17), size_t(70000)}) {
        SCOPED_TRACE("version " + std::to_string(unpVer) + (withSalt ? " salted " : " unsalted ") + std::to_string(size));
        // Seeding with the size gives each size different data.
        const std::vector<uint8_t> plain = RandomBytes(size, uint32_t(size));
        const uint8_t* saltBytes = withSalt ? salt.data() : nullptr;
        std::vector<uint8_t> packed = kovpack::EncryptPackedData(password, saltBytes, unpVer, plain);
        ASSERT_EQ(packed.size(), kovpack::PaddedSize(size));
        // A first block equal to the plaintext would mean nothing was encrypted.
        if (size >= 16) EXPECT_NE(std::vector<uint8_t>(packed.begin(), packed.begin() + 16), std::vector<uint8_t>(plain.begin(), plain.begin() + 16));

        std::vector<uint8_t> decrypted = DecryptWithModule(password, saltBytes, unpVer >= 36, packed);
        std::vector<uint8_t> expected = plain;
        // Padding bytes must decrypt to zeros, and the lengths must match.
        expected.resize(packed.size(), 0);  // zero padding
        EXPECT_EQ(decrypted, expected);
      }
    }
  }
  // The flag matters for this long password: version 29 data does not decrypt as 36.
  std::vector<uint8_t> plain = RandomBytes(64, 9);
  std::vector<uint8_t> packed = kovpack::EncryptPackedData(password, salt.data(), 29, plain);
  // Decrypting version 29 data with the version 36 flag, or with a password one character longer,
  // must not give the plaintext.
  EXPECT_NE(DecryptWithModule(password, salt.data(), true, packed), plain);
  EXPECT_NE(DecryptWithModule(password + "!", salt.data(), false, packed), plain);
  // Clears the key cache the derivations filled, so later tests start from an empty cache.
  WipeKeyCache();
}

TEST(EncryptPackedData, RefusesWhatCannotBeDecrypted) {
  const std::vector<uint8_t> bytes(10, 1);
  // An empty password and a version below 29 are refused, as is an empty header password below.
  EXPECT_THROW(kovpack::EncryptPackedData("", nullptr, 29, bytes), std::invalid_argument);
  EXPECT_THROW(kovpack::EncryptPackedData("pw", nullptr, 20, bytes), std::invalid_argument);
  EXPECT_THROW(kovpack::HeaderEncryptor("", kovpack::Salt{}, 36), std::invalid_argument);
}

TEST(HeaderEncryptor, EachHeaderIsItsSaltThenAFreshChain) {
  // A fixed salt lets the first 8 output bytes be compared directly.
  const kovpack::Salt salt = {9, 8, 7, 6, 5, 4, 3, 2};
  for (int version : {29, 36}) {
    SCOPED_TRACE(version);
    kovpack::HeaderEncryptor encryptor("header password", salt, version);
    const std::vector<uint8_t> header = RandomBytes(45, 7);
    std::vector<uint8_t> first = encryptor.EncryptBlockHeader(header);
    // The 8 salt bytes come first, then the 45-byte header padded to whole blocks.
    ASSERT_EQ(first.size(), 8 + kovpack::PaddedSize(header.size()));
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 8), std::vector<uint8_t>(salt.begin(), salt.end()));
    // Every block header starts its own chain: the same header encrypts the same.
    EXPECT_EQ(encryptor.EncryptBlockHeader(header), first);

    // The salt prefix is cut off before decryption, and only the first 45 bytes are compared,
    // since the rest is padding.
    std::vector<uint8_t> decrypted = DecryptWithModule("header password", salt.data(), version >= 36,
                                                       std::vector<uint8_t>(first.begin() + 8, first.end()));
    EXPECT_EQ(std::vector<uint8_t>(decrypted.begin(), decrypted.begin() + 45), header);
  }
  WipeKeyCache();
}

}  // namespace
