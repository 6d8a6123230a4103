/*
 * Checks how ArchiveReader decodes a file or service block header that archive_bytes builds byte
 * by byte: names in 8-bit, UTF-8 and packed wide form, 32- and 64-bit sizes, DOS and extended
 * times, attributes by host, and name length limits. Each fixture test writes a fresh archive of
 * signature, main block, one entry and end block. It then opens the archive, reads that single
 * block header and inspects the reader's fileHeader or serviceHeader. DecodePackedName is also
 * called directly on byte strings.
 */
#include "archive/file_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "errors/error_state.h"
#include "helpers/archive_bytes.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "support/crc32.h"

using namespace archive_bytes;

namespace {

std::u16string Wide(const WideChar* text) { return std::u16string(text); }

class FileHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from a reset process state; the reads below expect no broken header.
    ResetProcessState();
  }

  // Reads the one block of an archive holding `entry`.
  ArchiveReader& Read(const Entry& entry) {
    std::string path = dir.Write("entry.kov", Concat({Signature(), MainBlock(), entry.Build(), EndBlock()}));
    // Replaces the previous reader, so a reference from an earlier call dangles once Read runs
    // again; every test uses its reference before calling Read again.
    reader = std::make_unique<ArchiveReader>();
    EXPECT_TRUE(reader->OpenArchive(path.c_str(), nullptr));
    // A positive result means a block header was read, and every entry these tests build must
    // leave brokenHeader false.
    EXPECT_GT(reader->ReadBlockHeader(), 0);
    EXPECT_FALSE(reader->brokenHeader);
    return *reader;
  }

  RecordingUiHost ui;
  TempFolder dir;
  std::unique_ptr<ArchiveReader> reader;
};

// The extra flags are ORed into the Entry's default flags rather than replacing them.
Entry Named(const std::string& name, uint16_t extraFlags = 0) {
  Entry e;
  e.name = name;
  e.flags |= extraFlags;
  return e;
}

TEST(PackedName, DecodesEveryUnitForm) {
  struct Case {
    const char* what;
    std::string base;
    Bytes encoded;
    size_t capacity;
    std::u16string expected;
    bool cut = false;
  } cases[] = {
      {"run copied from the base name", "abc", {0x00, 0xC0, 0x01}, 1024, u"abc"},
      // high byte 0x04; flags 01 00 10 11: high+byte, byte, two bytes, corrected run of 3
      {"all four forms",
       "AxLdef",
       {0x04, 0x4B, 0x10, 'x', 0x3B, 0x04, 0x81, 0xAC},
       1024,
       {0x0410, u'x', 0x043B, 0x0410, 0x0411, 0x0412}},
      {"run cut at the capacity", "abcdef", {0x00, 0xC0, 0x04}, 4, u"abc", true},
      {"run that just fits", "abcdef", {0x00, 0xC0, 0x01}, 4, u"abc"},
      {"bytes past the end read as zero", "ab", {0x00, 0x80, 'x'}, 1024, u"x"},
      {"only the high byte", "ab", {0x00}, 1024, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filling the output with 0xFFFF shows that the decoder writes a terminator, because Wide
    // stops at the first zero unit.
    std::vector<WideChar> out(c.capacity, 0xFFFF);
    // Starts as the opposite of the expected value, so the check proves that the decoder sets the
    // flag either way.
    bool cut = !c.cut;
    // The base size counts its NUL. With a capacity of 4, only three units and the terminator fit:
    // a run giving "abc" just fits, and a longer run is cut and reports it.
    size_t n = DecodePackedName(reinterpret_cast<const uint8_t*>(c.base.c_str()), c.base.size() + 1,
                                c.encoded.data(), c.encoded.size(), out.data(), c.capacity, &cut);
    EXPECT_EQ(Wide(out.data()), c.expected);
    EXPECT_EQ(cut, c.cut);
    // The return value is the number of units written, not counting the terminator.
    EXPECT_EQ(n, c.expected.size());
  }
}

TEST_F(FileHeaderTest, UnicodeNameForms) {
  // As in the first DecodePackedName case, the bytes after the NUL decode to u"abc" against the
  // base "abc".
  std::string packed = std::string("abc") + '\0' + std::string("\x00\xC0\x01", 3);
  struct Case {
    const char* what;
    std::string field;
    uint16_t flags;
    std::string narrow;
    std::u16string wide;
    bool unicodeFlag;
  } cases[] = {
      {"UTF-8 without a NUL", "AB", FF_UNICODE, "AB", u"AB", true},
      {"UTF-8 beyond ASCII comes out as packed", "caf\xC3\xA9", FF_UNICODE, "caf\xC3\xA9", u"caf\u00E9", true},
      {"packed form after the NUL", packed, FF_UNICODE, "abc", u"abc", true},
      {"packed form that decodes to nothing", std::string("abc") + '\0', FF_UNICODE, "abc", u"", false},
      {"invalid UTF-8 keeps the stored bytes", "\x80name", FF_UNICODE, "\x80name", u"", false},
      {"no Unicode form", "plain", 0, "plain", u"", false},
      {"separators", "dir/sub\\file", FF_UNICODE, "dir\\sub\\file", u"dir\\sub\\file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveReader& r = Read(Named(c.field, c.flags));
    EXPECT_EQ(std::string(r.fileHeader.name), c.narrow);
    EXPECT_EQ(Wide(r.fileHeader.nameW), c.wide);
    // The Unicode flag stays set only when a wide name results; when the packed form decodes to
    // nothing or the UTF-8 is invalid, the flag is cleared and nameW is empty.
    EXPECT_EQ((r.fileHeader.flags & FF_UNICODE) != 0, c.unicodeFlag);
  }
}

TEST_F(FileHeaderTest, SizesIncludingUnknownAndLarge) {
  Entry unknown = Named("u");
  unknown.unpSize = 0xFFFFFFFFu;
  ArchiveReader& r1 = Read(unknown);
  // An all-ones 32-bit size without FF_LARGE means unknown: the low part becomes 0 and the high
  // part 0x7FFFFFFF, so the full size is 0x7FFFFFFF << 32 = 9223372032559808512.
  EXPECT_EQ(r1.fileHeader.unpSize, 0u);
  EXPECT_EQ(r1.fileHeader.highUnpSize, 0x7FFFFFFFu);
  EXPECT_EQ(r1.fileHeader.fullUnpSize, 9223372032559808512ull);

  Entry large = Named("l", FF_LARGE);
  large.unpSize = 0xFFFFFFFFu;  // not "unknown" with 64-bit sizes
  large.highUnpSize = 2;
  large.data = {1, 2, 3};
  ArchiveReader& r2 = Read(large);
  // With FF_LARGE the high word is read: (2 << 32) | 0xFFFFFFFF = 0x2FFFFFFFF, and the pack size
  // comes from the three data bytes.
  EXPECT_EQ(r2.fileHeader.fullUnpSize, 0x2FFFFFFFFull);
  EXPECT_EQ(r2.fileHeader.fullPackSize, 3u);
  EXPECT_STREQ(r2.fileHeader.name, "l");  // the name follows the high sizes
  // After the fixed header fields, the block's span counts the 8 bytes of high sizes, the one-byte
  // name and the 3 data bytes.
  EXPECT_EQ(r2.nextBlock - r2.blockStart, 7 + 25 + 8 + 1 + 3);
}

TEST_F(FileHeaderTest, FixedFieldsAndTheDosTime) {
  Entry e = Named("f");
  e.hostOs = 2;
  e.fileCrc = 0x89ABCDEF;
  e.unpVer = 36;
  e.method = 0x33;
  e.attr = 0x21;
  // 2009-07-15 13:45:58
  e.fileTime = (uint32_t(2009 - 1980) << 25) | (7u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 29u;
  const TimeStamp& t = Read(e).fileHeader.mtime;
  // Read returns the reader that the fixture holds, so t and h come from the same header.
  const FileHeader& h = reader->fileHeader;
  EXPECT_EQ(h.fileCrc, 0x89ABCDEFu);
  EXPECT_EQ(h.unpVer, 36);
  EXPECT_EQ(h.method, 0x33);
  EXPECT_EQ(h.fileAttr, 0x21u);
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{2009, 7, 15, 13, 45, 58}));
  // Without FF_EXT_TIME there is no sub-second part, and the other three times stay unset.
  EXPECT_EQ(t.remainder, 0u);
  EXPECT_FALSE(h.ctime.IsSet());
  EXPECT_FALSE(h.atime.IsSet());
  EXPECT_FALSE(h.arctime.IsSet());
}

TEST_F(FileHeaderTest, ExtendedTimes) {
  // Both times store halved seconds: 29 stands for 58 and 3 for 6.
  const uint32_t dosTime = (uint32_t(2020 - 1980) << 25) | (2u << 21) | (29u << 16) | (23u << 11) | (59u << 5) | 29u;
  const uint32_t otherTime = (uint32_t(2001 - 1980) << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 3u;
  // otherTime as four little-endian bytes, the form a time takes inside the extended-time field.
  Bytes other = {uint8_t(otherTime), uint8_t(otherTime >> 8), uint8_t(otherTime >> 16), uint8_t(otherTime >> 24)};

  // mtime from the header plus one second and 6,555,785 x 100 ns; the rest unset.
  Entry e1 = Named("t", FF_EXT_TIME);
  e1.fileTime = dosTime;
  e1.extTime = {0x00, 0xF0, 0x89, 0x08, 0x64};
  const FileHeader& h1 = Read(e1).fileHeader;
  // The header's 58 seconds plus the one second from the extended field give 59, still in minute
  // 59.
  EXPECT_EQ(h1.mtime.second, 59);
  EXPECT_EQ(h1.mtime.minute, 59);
  EXPECT_EQ(h1.mtime.remainder, 6555785u);
  EXPECT_FALSE(h1.ctime.IsSet());
  EXPECT_FALSE(h1.atime.IsSet());
  EXPECT_FALSE(h1.arctime.IsSet());

  // ctime only, from its own DOS time, no remainder; then atime with one
  // remainder byte (the top byte of the 24-bit value) and the salt before it.
  Entry e2 = Named("t", FF_EXT_TIME | FF_SALT);
  e2.fileTime = dosTime;
  e2.salt = {1, 2, 3, 4, 5, 6, 7, 8};
  e2.extTime = Concat({{0x00, 0x08}, other});
  const FileHeader& h2 = Read(e2).fileHeader;
  // With no mtime entry in the extended field, the header's DOS time stays at 58 seconds.
  EXPECT_EQ(h2.mtime.second, 58);
  ASSERT_TRUE(h2.ctime.IsSet());
  EXPECT_EQ((std::vector<int>{h2.ctime.year, h2.ctime.month, h2.ctime.day, h2.ctime.second}),
            (std::vector<int>{2001, 1, 2, 6}));
  EXPECT_EQ(h2.ctime.remainder, 0u);
  EXPECT_FALSE(h2.atime.IsSet());
  // The salt is read from before the extended-time field and kept whole.
  EXPECT_EQ(Bytes(h2.salt, h2.salt + 8), e2.salt);

  Entry e3 = Named("t", FF_EXT_TIME);
  e3.extTime = Concat({{0x90, 0x00}, other, {0x12}});  // word 0x0090: atime with one remainder byte
  const FileHeader& h3 = Read(e3).fileHeader;
  EXPECT_FALSE(h3.ctime.IsSet());
  ASSERT_TRUE(h3.atime.IsSet());
  // The single remainder byte 0x12 becomes the top byte of the 24-bit value: 0x12 << 16 =
  // 0x120000.
  EXPECT_EQ(h3.atime.remainder, 0x120000u);
}

TEST_F(FileHeaderTest, DirectoriesAndAttributeNormalisation) {
  struct Case {
    const char* what;
    uint8_t hostOs;
    uint8_t unpVer;
    uint16_t flags;
    uint32_t attr;
    bool directory;
    uint32_t attrAtRead;
    uint32_t attrNormalized;
  } cases[] = {
      {"old version folder by attribute", 0, 15, 0, 0x10, true, 0x10, 0x10},
      {"attribute alone is not a folder in new versions", 2, 29, 0, 0x10, false, 0x10, 0x10},
      {"directory bits", 2, 29, FF_DIRECTORY, 0x10, true, 0x10, 0x10},
      {"host 3 file", 3, 29, 0, 0x1FF, false, 0x1FF, 0x20},
      {"host 3 folder", 3, 29, FF_DIRECTORY, 0x1FF, true, 0x1FF, 0x10},
      {"host 6 normalised at read time", 6, 29, 0, 0x1FF, false, 0x20, 0x20},
      {"DOS attributes kept", 2, 29, 0, 0x27, false, 0x27, 0x27},
  };
  // Version 15 treats the 0x10 attribute alone as a folder, while version 29 needs the directory
  // flag bits. Host 3 attributes are replaced by 0x20 for files and 0x10 for folders only when
  // NormalizeAttributes runs, host 6 attributes already at read time, and host 2 attributes are
  // kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Entry e = Named("x", c.flags);
    e.hostOs = c.hostOs;
    e.unpVer = c.unpVer;
    e.attr = c.attr;
    ArchiveReader& r = Read(e);
    EXPECT_EQ(r.IsDirectoryEntry(), c.directory);
    EXPECT_EQ(r.fileHeader.fileAttr, c.attrAtRead);
    r.NormalizeAttributes();
    EXPECT_EQ(r.fileHeader.fileAttr, c.attrNormalized);
  }
}

TEST_F(FileHeaderTest, VolumeLabels) {
  Entry label = Named("DISK1");
  label.attr = 0x08;
  // An attribute of 0x08 marks a volume label, but the same entry from host 3 does not.
  EXPECT_TRUE(Read(label).IsVolumeLabel());
  label.hostOs = 3;
  EXPECT_FALSE(Read(label).IsVolumeLabel());
}

TEST_F(FileHeaderTest, ServiceBlocksKeepTheirNameAndHeaderData) {
  Entry service;
  service.type = SERVICE_BLOCK;
  service.flags |= FF_SALT | FF_UNICODE;  // a service name is never decoded as Unicode
  service.name = "STM";
  service.serviceData = {':', 's', 't', 'r', 'e', 'a', 'm'};
  service.salt = {9, 9, 9, 9, 9, 9, 9, 9};
  service.attr = 1;
  ArchiveReader& r = Read(service);
  EXPECT_EQ(r.blockType, SERVICE_BLOCK);
  EXPECT_STREQ(r.serviceHeader.name, "STM");
  EXPECT_EQ(r.serviceHeader.nameW[0], 0);
  EXPECT_EQ(Bytes(r.serviceHeader.serviceData.begin(), r.serviceHeader.serviceData.end()), service.serviceData);
  EXPECT_EQ(Bytes(r.serviceHeader.salt, r.serviceHeader.salt + 8), service.salt);
  EXPECT_EQ(r.serviceHeader.fileAttr, 1u);  // subFlags
  EXPECT_STREQ(r.fileHeader.name, "");      // the file header is untouched

  Entry withoutData = service;
  withoutData.serviceData.clear();
  // A service block with no header data yields an empty serviceData.
  EXPECT_TRUE(Read(withoutData).serviceHeader.serviceData.empty());
}

TEST_F(FileHeaderTest, OverlongNameFieldIsCut) {
  Entry e = Named(std::string(1500, 'n'));
  ArchiveReader& r = Read(e);
  // Of 1500 bytes only 1023 are kept, because the buffer's last unit holds the terminator.
  EXPECT_EQ(std::string(r.fileHeader.name), std::string(1023, 'n'));
  EXPECT_TRUE(r.fileHeader.nameTooLong);
}

// A name is marked too long exactly when some form of it was cut to fit its
// 1024-unit buffer; the longest name that fits is whole in both forms.
TEST_F(FileHeaderTest, NamesThatDoNotFitAreMarked) {
  struct Case {
    const char* what;
    std::string field;
    uint16_t flags;
    bool tooLong;
    size_t narrowLength;
    size_t wideLength;
  } cases[] = {
      {"1023 bytes fit", std::string(1023, 'a'), 0, false, 1023, 0},
      {"1024 bytes do not", std::string(1024, 'a'), 0, true, 1023, 0},
      {"a UTF-8 name of 1023 bytes is whole in both forms", std::string(1023, 'u'), FF_UNICODE, false, 1023, 1023},
      {"a UTF-8 name of 1024 bytes is cut", std::string(1024, 'u'), FF_UNICODE, true, 1023, 1023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveReader& r = Read(Named(c.field, c.flags));
    EXPECT_EQ(r.fileHeader.nameTooLong, c.tooLong);
    EXPECT_EQ(std::strlen(r.fileHeader.name), c.narrowLength);
    // Without FF_UNICODE no wide form is produced, so its length is 0.
    EXPECT_EQ(Wide(r.fileHeader.nameW).size(), c.wideLength);
  }
}

}  // namespace
