#include "crypto/key_derivation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/sha1.h"

namespace {

struct Keys {
  std::array<uint8_t, 16> key{};
  std::array<uint8_t, 16> iv{};
  bool operator==(const Keys&) const = default;
};

Keys Derive(const std::string& password, const uint8_t* salt, bool preserveInput) {
  Keys keys;
  EXPECT_TRUE(GetKeyAndIv(password.c_str(), salt, preserveInput, keys.key.data(), keys.iv.data()));
  return keys;
}

// Every test starts from the cache as it is at process start.
class KeyDerivation : public ::testing::Test {
 protected:
  void SetUp() override { WipeKeyCache(); }
  void TearDown() override { WipeKeyCache(); }
};

const uint8_t kSaltA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSaltB[8] = {1, 2, 3, 4, 5, 6, 7, 9};

std::string CachedPassword(int slot) { return GetKeyCache().entries[slot].password; }

TEST_F(KeyDerivation, DistinctCombinationsGetTheirOwnEntriesAndKeys) {
  // Salt or none, and the flag, make different entries with different keys.
  Keys noSalt = Derive("secret", nullptr, true);
  Keys saltA = Derive("secret", kSaltA, true);
  Keys saltANotPreserving = Derive("secret", kSaltA, false);
  Keys saltB = Derive("secret", kSaltB, true);
  EXPECT_NE(noSalt, saltA);
  EXPECT_NE(saltA, saltB);
  EXPECT_NE(noSalt.key, Derive("Secret", nullptr, true).key);  // case-sensitive
  const KeyCache& cache = GetKeyCache();
  EXPECT_EQ(cache.nextSlot, 1);  // five derivations: slot 0 was reused

  // A short password never gives SHA-1 a whole block in place, so the flag alone
  // changes the entry but not the keys.
  EXPECT_EQ(saltA, saltANotPreserving);
  EXPECT_EQ(cache.entries[1].preserveInput, 1);
  EXPECT_EQ(cache.entries[2].preserveInput, 0);
  EXPECT_EQ(cache.entries[0].hasSalt, 0);  // "Secret" replaced "secret" without salt
  EXPECT_EQ(CachedPassword(0), "Secret");
  EXPECT_EQ(cache.entries[1].hasSalt, 1);
  EXPECT_EQ(0, memcmp(cache.entries[3].salt, kSaltB, 8));
}

TEST_F(KeyDerivation, CacheReplacesInCyclicOrderRegardlessOfUse) {
  Derive("one", nullptr, true);
  Derive("two", nullptr, true);
  Derive("three", nullptr, true);
  Derive("four", nullptr, true);
  Keys one = Derive("one", nullptr, true);  // a hit: slot 0 is now the most recently used
  EXPECT_EQ(GetKeyCache().nextSlot, 0);
  Derive("five", nullptr, true);           // still replaces slot 0
  EXPECT_EQ(CachedPassword(0), "five");
  EXPECT_EQ(CachedPassword(1), "two");
  EXPECT_EQ(GetKeyCache().nextSlot, 1);
  EXPECT_EQ(Derive("one", nullptr, true), one);  // derived again into slot 1, same result
  EXPECT_EQ(CachedPassword(1), "one");
}

// W[64..79] of one block straight from FIPS 180-1: what SHA-1 leaves in a block
// it hashed in place, each word little-endian.
void OverwriteWithScheduleTail(uint8_t* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; t++)
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 | block[4 * t + 3];
  for (int t = 16; t < 80; t++) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (x << 1) | (x >> 31);
  }
  for (int i = 0; i < 16; i++) {
    for (int b = 0; b < 4; b++) block[4 * i + b] = uint8_t(w[64 + i] >> (8 * b));
  }
}

// The derivation without the preserve flag, modelled with a SHA-1 that never
// writes its input: after each feed the blocks SHA-1 would have taken in place
// (whole blocks after the one completing the context's buffer) are overwritten
// here, and the next steps hash the altered buffer. ASCII passwords only.
Keys ModelAlteringDerivation(const std::string& password, const uint8_t salt[8]) {
  std::vector<uint8_t> input;
  for (char c : password) input.insert(input.end(), {uint8_t(c), 0});
  input.insert(input.end(), salt, salt + 8);
  Keys keys;
  Sha1Context context;
  Sha1Init(&context);
  uint64_t fed = 0;
  uint32_t digest[5];
  for (int step = 0; step < kKeyDerivationSteps; step++) {
    size_t held = fed % 64;
    Sha1Update(&context, input.data(), input.size(), true);
    if (held + input.size() >= 64) {
      for (size_t offset = 64 - held; offset + 64 <= input.size(); offset += 64) OverwriteWithScheduleTail(&input[offset]);
    }
    uint8_t stepBytes[3] = {uint8_t(step), uint8_t(step >> 8), uint8_t(step >> 16)};
    Sha1Update(&context, stepBytes, 3, true);
    fed += input.size() + 3;
    if (step % (kKeyDerivationSteps / 16) == 0) {
      Sha1Context snapshot = context;
      Sha1Final(&snapshot, digest, true);
      keys.iv[step / (kKeyDerivationSteps / 16)] = uint8_t(digest[4]);
    }
  }
  Sha1Final(&context, digest, true);
  for (int i = 0; i < 16; i++) keys.key[i] = uint8_t(digest[i / 4] >> (8 * (i % 4)));
  return keys;
}

// With the flag off, a feed that holds a whole block beyond the one in progress
// is hashed in place and later steps hash the altered bytes: the keys differ.
TEST_F(KeyDerivation, LongPasswordsHashTheAlteredBufferWithoutThePreserveFlag) {
  const std::string longPassword(70, 'p');  // 148 input bytes per step with the salt
  Keys preserving = Derive(longPassword, kSaltA, true);
  Keys altering = Derive(longPassword, kSaltA, false);
  EXPECT_NE(preserving.key, altering.key);
  EXPECT_NE(preserving.iv, altering.iv);
  EXPECT_EQ(altering, ModelAlteringDerivation(longPassword, kSaltA));
}

TEST_F(KeyDerivation, PasswordsAreCutAt127Bytes) {
  std::string base(127, 'x');
  Keys cut = Derive(base, nullptr, true);
  EXPECT_EQ(Derive(base + "yz", nullptr, true), cut);
  EXPECT_EQ(CachedPassword(0), base);
  EXPECT_EQ(GetKeyCache().nextSlot, 1);  // the longer password found the same entry

  // A cut that splits a two-byte character drops its broken first byte.
  std::string splitting = std::string(126, 'x') + "\xC3\xA9" + "tail";
  EXPECT_EQ(Derive(splitting, nullptr, true), Derive(std::string(126, 'x'), nullptr, true));
}

TEST_F(KeyDerivation, PasswordIsHashedAsUtf16) {
  // "é" in the narrow code page (UTF-8 here) is the unit U+00E9; a byte that is
  // not valid there stands for itself.
  EXPECT_EQ(Derive("caf\xC3\xA9", nullptr, true), Derive("caf\xE9", nullptr, true));
  EXPECT_NE(Derive("caf\xC3\xA9", nullptr, true), Derive("cafe", nullptr, true));
}

TEST_F(KeyDerivation, DeriveKeysKeysTheCipherUnlessThereIsNothingToDo) {
  Keys keys = Derive("pass", kSaltA, true);
  const uint8_t plaintext[16] = "fifteen chars!!";
  // Encrypting is not the module's business; the cipher's own decryption of a
  // block tells which key and IV it holds.
  auto decryptZeros = [](AesDecryptor& cipher) {
    std::array<uint8_t, 16> block{};
    cipher.DecryptCbc(block.data(), 16, block.data());
    return block;
  };
  AesDecryptor expected;
  expected.Init(keys.key.data(), keys.iv.data());

  AesDecryptor cipher;
  DeriveKeys(&cipher, "pass", kSaltA, true, false);
  EXPECT_TRUE(cipher.decrypting);
  EXPECT_EQ(decryptZeros(cipher), decryptZeros(expected));

  for (bool skip : {false, true}) {
    AesDecryptor untouched;
    untouched.Init(plaintext, plaintext);
    AesDecryptor same;
    same.Init(plaintext, plaintext);
    DeriveKeys(&untouched, skip ? "pass" : "", kSaltA, true, skip);
    EXPECT_EQ(decryptZeros(untouched), decryptZeros(same));
  }
  DeriveKeys(nullptr, "", nullptr, true, false);  // an empty password never reaches the cipher
  EXPECT_EQ(GetKeyCache().nextSlot, 1);           // neither case derived anything
}

TEST_F(KeyDerivation, WipeClearsPasswordsAndKeys) {
  Derive("hunter2", kSaltA, false);
  WipeKeyCache();
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&GetKeyCache());
  for (size_t i = 0; i < sizeof(KeyCache); i++) ASSERT_EQ(raw[i], 0) << "byte " << i;
}

}  // namespace
