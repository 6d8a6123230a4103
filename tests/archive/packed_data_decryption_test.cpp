// PackedDataIo with decryption on: packed data encrypted by the packer comes out
// of ReadPacked as the plain bytes, decrypted in place in whole 16-byte blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/packed_data_io.h"
#include "helpers/test_bytes.h"
#include "kovpack/encryption.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Long enough that one feed of the key derivation holds more than a whole SHA-1
// block beyond the one in progress: the keys of versions 29 and 36 then differ,
// so a wrong alternative-hash flag cannot go unnoticed.
const std::string kLongPassword(70, 'p');
const uint8_t kSalt[8] = {0x5A, 0x17, 0x00, 0xFF, 0x42, 0x99, 0x01, 0xC3};

// Reads everything with requests of the given sizes in turn (the last repeats).
Bytes ReadAll(PackedDataIo& io, const std::vector<size_t>& requests) {
  Bytes out;
  for (size_t i = 0;; i++) {
    size_t count = requests[i < requests.size() ? i : requests.size() - 1];
    Bytes buffer(count);
    int n = io.ReadPacked(buffer.data(), count);
    if (n <= 0) {
      EXPECT_EQ(n, 0);
      return out;
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
}

TEST(PackedDataDecryption, EveryVersionWithAndWithoutSaltReadInPieces) {
  struct Case {
    int unpVer;
    bool salted;
  };
  const Bytes plain = RandomBytes(1000, 7);
  Bytes padded = plain;
  padded.resize(kovpack::PaddedSize(plain.size()), 0);
  for (Case c : {Case{29, true}, Case{29, false}, Case{36, true}, Case{36, false}}) {
    SCOPED_TRACE(testing::Message() << "version " << c.unpVer << (c.salted ? " with salt" : " without salt"));
    const uint8_t* salt = c.salted ? kSalt : nullptr;
    Bytes encrypted = kovpack::EncryptPackedData(kLongPassword, salt, c.unpVer, plain);
    ASSERT_EQ(encrypted.size(), padded.size());

    PackedDataIo io;
    io.SetMemoryInput(encrypted.data(), encrypted.size());
    io.SetDecryption(c.unpVer, kLongPassword.c_str(), salt, c.unpVer >= 36);
    EXPECT_EQ(io.decryptionMethod, c.unpVer);
    EXPECT_EQ(ReadAll(io, {48, 16, 208, 4096}), padded);
  }
}

// The data of each file is its own CBC stream: setting the decryption again
// starts from the initialization vector even when the key is the same.
TEST(PackedDataDecryption, EachFileStartsANewChain) {
  const Bytes first = RandomBytes(64, 1), second = RandomBytes(64, 2);
  Bytes firstEncrypted = kovpack::EncryptPackedData("pw", kSalt, 29, first);
  Bytes secondEncrypted = kovpack::EncryptPackedData("pw", kSalt, 29, second);
  PackedDataIo io;
  io.SetMemoryInput(firstEncrypted.data(), firstEncrypted.size());
  io.SetDecryption(29, "pw", kSalt, false);
  EXPECT_EQ(ReadAll(io, {64}), first);
  io.SetMemoryInput(secondEncrypted.data(), secondEncrypted.size());
  io.SetDecryption(29, "pw", kSalt, false);
  EXPECT_EQ(ReadAll(io, {32}), second);
}

// A short final read decrypts the whole of its last block: the bytes after the
// ones delivered are part of that block in the caller's buffer.
TEST(PackedDataDecryption, ShortFinalReadDecryptsItsWholeBlock) {
  const Bytes plain = RandomBytes(32, 3);
  Bytes encrypted = kovpack::EncryptPackedData("pw", kSalt, 29, plain);
  PackedDataIo io;
  io.SetMemoryInput(encrypted.data(), 23);  // 7 bytes of the second block
  io.SetDecryption(29, "pw", kSalt, false);
  Bytes buffer = encrypted;  // the rest of the second block is already in place
  EXPECT_EQ(io.ReadPacked(buffer.data(), buffer.size()), 23);
  EXPECT_EQ(buffer, plain);
}

// A request that is not a whole number of blocks: its partial block stays as
// read, and nothing beyond the request is written.
TEST(PackedDataDecryption, RequestOfPartialBlockWritesNothingBeyondIt) {
  const Bytes plain = RandomBytes(32, 4);
  Bytes encrypted = kovpack::EncryptPackedData("pw", kSalt, 29, plain);
  PackedDataIo io;
  io.SetMemoryInput(encrypted.data(), encrypted.size());
  io.SetDecryption(29, "pw", kSalt, false);
  Bytes buffer(32, 0xEE);
  EXPECT_EQ(io.ReadPacked(buffer.data(), 20), 20);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
  EXPECT_EQ(Bytes(buffer.begin() + 16, buffer.begin() + 20), Bytes(encrypted.begin() + 16, encrypted.begin() + 20));
  EXPECT_EQ(Bytes(buffer.begin() + 20, buffer.end()), Bytes(12, 0xEE));
}

TEST(PackedDataDecryption, WithoutAKeyNothingIsDecrypted) {
  struct Case {
    const char* what;
    int method;
    const char* password;
    int result;  // of the read; 32 means the bytes come back as they were
  };
  const Case cases[] = {
      {"not encrypted", 0, "pw", 32},
      {"no password", 29, "", 32},
      {"null password", 36, nullptr, 32},
      // An encryption older than version 29 has no key here; the read fails
      // rather than decrypting with whatever key an earlier file left.
      {"older encryption", 20, "pw", -1},
  };
  const Bytes data = RandomBytes(32, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackedDataIo io;
    io.SetDecryption(29, "pw", kSalt, false);  // a key from an earlier file
    io.SetMemoryInput(data.data(), data.size());
    io.SetDecryption(c.method, c.password, kSalt, false);
    Bytes buffer(32);
    ASSERT_EQ(io.ReadPacked(buffer.data(), buffer.size()), c.result);
    if (c.result > 0) EXPECT_EQ(buffer, data);
  }
}

}  // namespace
