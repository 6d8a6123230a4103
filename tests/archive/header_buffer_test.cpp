/*
 * Tests HeaderBuffer, which fills itself from a DiskFile and serves little-endian reads of header
 * fields. Fill reports how many of the requested bytes became valid, and a read that would cross
 * the valid end returns zero and leaves the position where it was. HeaderCrc covers the header
 * from its third byte, either to the valid end or to the read position. With a decryptor set,
 * fills read and decrypt whole 16-byte AES blocks, so the filled size runs ahead of the valid
 * size.
 */
#include "archive/header_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/aes.h"
#include "fs/disk_file.h"
#include "helpers/archive_bytes.h"
#include "helpers/temp_folder.h"
#include "kovpack/aes_encryptor.h"
#include "support/crc32.h"

using archive_bytes::Bytes;

namespace {

class HeaderBufferTest : public ::testing::Test {
 protected:
  // Writes the bytes to a temp file and opens it in the fixture's file; a failed ASSERT ends only
  // this helper, not the test.
  void Open(const Bytes& bytes) {
    std::string path = dir.Write("header.bin", bytes);
    ASSERT_TRUE(file.Open(path.c_str(), nullptr));
  }

  TempFolder dir;
  DiskFile file;
};

TEST_F(HeaderBufferTest, ReadsLittleEndianAndNeverPastTheValidBytes) {
  Open({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
  HeaderBuffer buffer(file);
  EXPECT_EQ(buffer.Fill(10), 7u);  // the file ends first
  EXPECT_EQ(buffer.ValidSize(), 7u);
  EXPECT_EQ(buffer.GetByte(), 0x01);
  // The bytes 0x02 and 0x03, read low byte first, give 0x0302.
  EXPECT_EQ(buffer.GetU16(), 0x0302);
  EXPECT_EQ(buffer.GetU32(), 0x07060504u);
  // Nothing is left: every read gives 0 and the position stays.
  EXPECT_EQ(buffer.GetByte(), 0);
  EXPECT_EQ(buffer.GetU32(), 0u);
  uint8_t out[3] = {9, 9, 9};
  buffer.GetBytes(out, sizeof out);
  EXPECT_EQ(Bytes(out, out + 3), Bytes(3, 0));
  EXPECT_EQ(buffer.ReadPosition(), 7u);
}

TEST_F(HeaderBufferTest, AValueCrossingTheEndReadsZeroWithoutMoving) {
  Open({0xAA, 0xBB, 0xCC});
  HeaderBuffer buffer(file);
  buffer.Fill(3);
  EXPECT_EQ(buffer.GetU16(), 0xBBAA);
  // A U16 needs two bytes but only one is left, so zero comes back and the position stays at 2,
  // leaving 0xCC for the next GetByte.
  EXPECT_EQ(buffer.GetU16(), 0);  // only one byte left
  EXPECT_EQ(buffer.ReadPosition(), 2u);
  EXPECT_EQ(buffer.GetByte(), 0xCC);
}

TEST_F(HeaderBufferTest, CrcCoversTheHeaderAfterItsChecksumField) {
  Bytes header = {0x00, 0x00, 0x74, 0x00, 0x80, 0x0B, 0x00, 'a', 'b', 'c', 'd'};
  Open(header);
  HeaderBuffer buffer(file);
  buffer.Fill(header.size());
  // Crc32 from 0xFFFFFFFF over bytes 2 through 10, skipping the two-byte checksum field.
  EXPECT_EQ(buffer.HeaderCrc(false), Crc32(0xFFFFFFFFu, header.data() + 2, header.size() - 2));
  for (int i = 0; i < 8; i++) buffer.GetByte();
  // After 8 bytes have been read, passing true limits the CRC to bytes 2 through 7, six bytes in
  // all.
  EXPECT_EQ(buffer.HeaderCrc(true), Crc32(0xFFFFFFFFu, header.data() + 2, 6));

  HeaderBuffer tiny(file);
  // The first buffer read the file to its end, so the file is rewound for the second.
  file.Seek(0);
  tiny.Fill(2);
  // With only two bytes there is nothing after the checksum field, so the CRC is just its starting
  // value.
  EXPECT_EQ(tiny.HeaderCrc(false), 0xFFFFFFFFu);
}

TEST_F(HeaderBufferTest, EncryptedFillsDecryptWholeBlocksInOneChain) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
  Bytes plain(48);
  for (size_t i = 0; i < plain.size(); i++) plain[i] = uint8_t(i * 7);
  Bytes stored = plain;
  kovpack::AesCbcEncryptor(key, iv).EncryptCbc(stored.data(), stored.size());
  // Cuts the ciphertext to 40 bytes: two whole blocks and 8 bytes of the third.
  stored.resize(40);  // the file ends inside the third block
  Open(stored);
  AesDecryptor decryptor;
  decryptor.Init(key, iv);
  HeaderBuffer buffer(file);
  buffer.SetDecryptor(&decryptor);

  EXPECT_EQ(buffer.Fill(7), 7u);
  // Making 7 bytes valid needs the whole first block decrypted, so 16 bytes are filled.
  EXPECT_EQ(buffer.FilledSize(), 16u);
  // 7 + 6 = 13 bytes still fit within the 16 already decrypted.
  EXPECT_EQ(buffer.Fill(6), 6u);  // decrypted by the first fill already
  EXPECT_EQ(buffer.FilledSize(), 16u);
  EXPECT_EQ(buffer.Fill(10), 10u);  // 3 held, 7 more: one more block
  EXPECT_EQ(buffer.FilledSize(), 32u);
  // The valid bytes are 7 + 6 + 10 = 23 of the 32 filled.
  EXPECT_EQ(buffer.ValidSize(), 23u);
  // Each block was decrypted once, chained to the one before.
  EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + 32), Bytes(plain.begin(), plain.begin() + 32));

  // 9 decrypted bytes lie beyond the 23 valid ones and 11 more are asked for; only 8 raw bytes
  // remain in the file, yet the fill counts all 20 and ValidSize becomes 43.
  EXPECT_EQ(buffer.Fill(20), 20u);  // some bytes came, so the fill counts whole
  EXPECT_EQ(buffer.Fill(16), 0u);   // nothing more to read
  EXPECT_EQ(buffer.ValidSize(), 43u);
}

}  // namespace
