// Headers against the byte layout of the format, written out by hand here.
#include "kovpack/block_encoding.h"

#include <gtest/gtest.h>

#include "kovpack/entry_time.h"
#include "support/crc32.h"

namespace kovpack {
namespace {

// Fills in the CRC a reader expects: low 16 bits of the inverted CRC-32 of
// bytes 2 .. coveredEnd.
Bytes WithCrc(Bytes header, size_t coveredEnd = 0) {
  if (coveredEnd == 0) coveredEnd = header.size();
  uint32_t crc = ~Crc32(0xFFFFFFFFu, header.data() + 2, coveredEnd - 2);
  header[0] = uint8_t(crc);
  header[1] = uint8_t(crc >> 8);
  return header;
}

TEST(BlockEncoding, MainHeaderWithAndWithoutEncryptVersion) {
  MainHeader plain;
  plain.flags = MF_SOLID | MF_VOLUME | MF_FIRST_VOLUME;
  EXPECT_EQ(EncodeMainHeader(plain), WithCrc({0, 0, 0x73, 0x09, 0x01, 13, 0, 0, 0, 0, 0, 0, 0}));

  MainHeader versioned;
  versioned.flags = MF_ENCRYPTED_HEADERS;
  versioned.encryptVersion = 36;
  EXPECT_EQ(EncodeMainHeader(versioned), WithCrc({0, 0, 0x73, 0x80, 0x02, 14, 0, 0, 0, 0, 0, 0, 0, 36}));

  // An old-style comment follows the 13 parsed bytes, which alone the CRC covers.
  MainHeader oldComment;
  oldComment.oldComment = {'h', 'i'};
  Bytes expected = WithCrc({0, 0, 0x73, 0x02, 0x00, 15, 0, 0, 0, 0, 0, 0, 0, 'h', 'i'}, 13);
  EXPECT_EQ(EncodeMainHeader(oldComment), expected);
}

TEST(BlockEncoding, FileHeaderFixedFields) {
  FileHeader file;
  file.flags = FF_SOLID;
  file.packSize = 5;
  file.unpSize = 7;
  file.hostOs = 2;
  file.fileCrc = 0x11223344;
  file.fileTime = 0x55667788;
  file.unpVer = 29;
  file.method = 0x33;
  file.fileAttr = 0x20;
  file.name = {'A', 'B'};
  Bytes expected = WithCrc({0,    0,    0x74, 0x10, 0x80, 34,   0,    // common header, LONG_BLOCK added
                            5,    0,    0,    0,                        // packSize
                            7,    0,    0,    0,                        // unpSize
                            2,                                          // hostOs
                            0x44, 0x33, 0x22, 0x11,                     // fileCrc
                            0x88, 0x77, 0x66, 0x55,                     // fileTime
                            29,   0x33, 2,    0,                        // unpVer, method, nameSize
                            0x20, 0,    0,    0,                        // fileAttr
                            'A',  'B'});
  EXPECT_EQ(EncodeFileHeader(file), expected);
}

// The optional parts in their order: 64-bit sizes before the name; salt and
// extended times after it; an old comment last and outside the CRC.
TEST(BlockEncoding, FileHeaderOptionalParts) {
  FileHeader file;
  file.packSize = 0x100000005ull;
  file.unpSize = 0x200000007ull;
  file.name = {'n'};
  file.salt = Salt{1, 2, 3, 4, 5, 6, 7, 8};
  file.extTime = {0x00, 0x08, 0xAA, 0xBB, 0xCC, 0xDD};
  file.oldComment = {'c'};
  Bytes header = EncodeFileHeader(file);
  ASSERT_EQ(header.size(), 32u + 8 + 1 + 8 + 6 + 1);
  EXPECT_EQ(GetU16(header, 3), LONG_BLOCK | FF_LARGE | FF_SALT | FF_EXT_TIME | FF_OLD_COMMENT);
  EXPECT_EQ(GetU16(header, 5), header.size());
  EXPECT_EQ(GetU32(header, 7), 5u);
  EXPECT_EQ(GetU32(header, 11), 7u);
  EXPECT_EQ(GetU32(header, 32), 1u);
  EXPECT_EQ(GetU32(header, 36), 2u);
  EXPECT_EQ(header[40], 'n');
  EXPECT_EQ(Bytes(header.begin() + 41, header.begin() + 49), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Bytes(header.begin() + 49, header.begin() + 55), file.extTime);
  EXPECT_EQ(header.back(), 'c');
  EXPECT_EQ(header, WithCrc(header, header.size() - 1));

  // Without FF_LARGE an unknown size is the 32-bit value 0xFFFFFFFF.
  FileHeader unknown;
  unknown.unknownUnpSize = true;
  Bytes small = EncodeFileHeader(unknown);
  EXPECT_EQ(GetU32(small, 11), 0xFFFFFFFFu);
  EXPECT_EQ(GetU16(small, 3) & FF_LARGE, 0);
}

// The reader sizes the data kept in a service header as headSize - nameSize -
// 32 (- 8 with a salt): 64-bit sizes, extended times or an old comment would be
// taken for service data, so they are refused.
TEST(BlockEncoding, ServiceHeaderKeepsDataWhereTheReaderLooks) {
  FileHeader stream;
  stream.type = SERVICE_BLOCK;
  stream.name = {'S', 'T', 'M'};
  stream.serviceData = {':', 0, 'x', 0};
  stream.salt = Salt{};
  Bytes header = EncodeFileHeader(stream);
  EXPECT_EQ(header.size() - 3 - 32 - 8, stream.serviceData.size());
  EXPECT_EQ(Bytes(header.begin() + 35, header.begin() + 39), stream.serviceData);

  FileHeader large = stream;
  large.forceLarge = true;
  EXPECT_THROW(EncodeFileHeader(large), std::invalid_argument);
  FileHeader timed = stream;
  timed.extTime = {0, 0x80};
  EXPECT_THROW(EncodeFileHeader(timed), std::invalid_argument);
}

TEST(BlockEncoding, EndAndRawHeaders) {
  EXPECT_EQ(EncodeEndHeader({}), WithCrc({0, 0, 0x7B, 0, 0, 7, 0}));
  EXPECT_EQ(EncodeEndHeader({EF_NEXT_VOLUME, 0xA1B2C3D4, uint16_t(3)}),
            WithCrc({0, 0, 0x7B, 0x0B, 0, 13, 0, 0xD4, 0xC3, 0xB2, 0xA1, 3, 0}));
  RawBlockHeader raw{0x78, 0, 1000, {}};
  EXPECT_EQ(EncodeRawBlockHeader(raw), WithCrc({0, 0, 0x78, 0x00, 0x80, 11, 0, 0xE8, 0x03, 0, 0}));
}

// Extended times: a word of four nibbles (mtime, ctime, atime, arctime), each
// present / odd second / count of remainder bytes, then per time its DOS time
// (not for mtime) and the top `count` bytes of the 24-bit remainder.
TEST(BlockEncoding, ExtendedTimes) {
  EntryTimes times;
  times.mtime = {2008, 5, 17, 10, 20, 31, 6555785};
  EXPECT_EQ(EncodeExtendedTimes(times), Bytes({0x00, 0xF0, 0x89, 0x08, 0x64}));

  struct Case {
    uint32_t remainder;
    Bytes tail;
  };
  for (const Case& c : {Case{0, {}}, Case{0x120000, {0x12}}, Case{0x123400, {0x34, 0x12}}, Case{0x000001, {1, 0, 0}}}) {
    EntryTimes ctimeOnly;
    ctimeOnly.mtime = {2020, 1, 2, 3, 4, 6, 0};
    ctimeOnly.ctime = {2021, 2, 3, 4, 5, 8, c.remainder};
    Bytes expected = {0x00, uint8_t(0x08 | c.tail.size())};
    PutU32(expected, ToDosTime(ctimeOnly.ctime));
    PutBytes(expected, c.tail);
    EXPECT_EQ(EncodeExtendedTimes(ctimeOnly), expected) << c.remainder;
  }

  EntryTimes dosOnly;
  dosOnly.mtime = {2020, 1, 2, 3, 4, 6, 0};
  EXPECT_TRUE(EncodeExtendedTimes(dosOnly).empty());
}

TEST(BlockEncoding, DosTimeLayoutAndRange) {
  EXPECT_EQ(ToDosTime({2008, 5, 17, 10, 20, 31, 0}), (28u << 25) | (5u << 21) | (17u << 16) | (10u << 11) | (20u << 5) | 15u);
  EXPECT_EQ(ToDosTime({1970, 1, 1, 0, 0, 0, 0}), (1u << 21) | (1u << 16));
  EXPECT_EQ(ToDosTime({}), (1u << 21) | (1u << 16));
  EXPECT_EQ(ToDosTime({2200, 1, 1, 0, 0, 0, 0}), ToDosTime({2107, 12, 31, 23, 59, 59, 0}));
}

}  // namespace
}  // namespace kovpack
