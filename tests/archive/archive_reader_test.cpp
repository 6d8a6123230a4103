/*
 * Tests of the archive reader: finding the signature within its search window, telling files with
 * no archive apart, reporting damaged main and block headers, walking and skipping blocks, the
 * finders, cancel polling and encrypted headers. Each test builds bytes with the archive_bytes
 * helpers, writes them to a temporary folder and opens them, either with OpenArchive or with
 * OpenOrReport followed by Identify. It then checks reader fields, the lines that the recording UI
 * host logged and the process exit code. Tests that loop over cases clear the log and the error
 * state themselves, because the fixture resets the process state only once per test. The
 * encrypted-header tests build their archives with the packer's writer and compare the blocks the
 * reader walks with the writer's layout records.
 */
#include "archive/archive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "crypto/aes.h"
#include "crypto/key_derivation.h"
#include "errors/error_state.h"
#include "feedback/cancel_state.h"
#include "helpers/archive_bytes.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "kovpack/archive_writer.h"
#include "kovpack/password_cipher.h"
#include "platform/platform.h"
#include "support/crc32.h"
#include "support/limits_and_versions.h"

using namespace archive_bytes;

namespace {

// These are the exact texts that the UI host records, and the tests compare whole logged lines
// against them.
const char kUnknownFormat[] = "The archive is either in unknown format or damaged";
const char kArchiveHeaderCorrupt[] = "The archive header is corrupt";
const char kUnexpectedEnd[] = "Unexpected end of archive";
// This is the report for a damaged block that is too short, or whose sizes do not fit, so no name
// for it was read.
const char kUnnamedHeaderCorrupt[] = "The file \"???\" header is corrupt";

// The unpacked size is taken from the data, so the header's sizes match the four default data
// bytes.
Entry FileEntry(const std::string& name, const Bytes& data = {'d', 'a', 't', 'a'}) {
  Entry e;
  e.name = name;
  e.data = data;
  e.unpSize = uint32_t(data.size());
  return e;
}

// Blocks of type 0x7A are the ones that FindServiceBlock matches by name in the tests below.
Entry ServiceEntry(const std::string& name, const Bytes& data = {}) {
  Entry e;
  e.type = 0x7A;
  e.name = name;
  e.data = data;
  return e;
}

// Other tests rely on the file block "a.txt" being the first block after the main block.
Bytes SimpleArchive(uint16_t mainFlags = 0) {
  return Concat({Signature(), MainBlock(mainFlags), FileEntry("a.txt").Build(), EndBlock()});
}

class ArchiveReaderTest : public ::testing::Test {
 protected:
  // The exit-code checks would otherwise see the errors raised by earlier tests.
  void SetUp() override {
    ResetProcessState();
  }

  // Every call with the default name overwrites the same file, so a loop over cases reuses one
  // path.
  std::string Write(const Bytes& bytes, const std::string& name = "test.kov") { return dir.Write(name, bytes); }

  // Opens the archive with broken main headers allowed, as extraction does.
  bool OpenForExtraction(ArchiveReader& reader, const std::string& path) {
    return reader.OpenOrReport(path.c_str(), nullptr) && reader.Identify(true);
  }

  RecordingUiHost ui;
  TempFolder dir;
};

// The signature must be found at any offset up to and including kArchiveSearchWindow, and not one
// byte further.
TEST_F(ArchiveReaderTest, FindsTheSignatureOnlyWithinTheSearchedRange) {
  // The filler is full of near-signatures; only the real one may match.
  const Bytes nearSignature = {'K', 'o', 'v', '!', 0x1A, 0x07};
  struct Case {
    size_t offset;
    bool found;
  } cases[] = {{0, true}, {1000, true}, {kArchiveSearchWindow, true}, {kArchiveSearchWindow + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Bytes file;
    while (file.size() < c.offset) file.push_back(nearSignature[file.size() % nearSignature.size()]);
    file.resize(c.offset);
    Bytes archive = SimpleArchive();
    file.insert(file.end(), archive.begin(), archive.end());
    // The UI host keeps its log across cases, so it is cleared before each open.
    ui.ClearLog();

    ArchiveReader reader;
    std::string path = Write(file);
    EXPECT_EQ(reader.OpenArchive(path.c_str(), nullptr), c.found);
    if (c.found) {
      // archiveStart is the offset of the signature itself, not of the main block.
      EXPECT_EQ(reader.archiveStart, c.offset);
      EXPECT_GT(reader.ReadBlockHeader(), 0);
      EXPECT_EQ(reader.blockType, FILE_BLOCK);
      EXPECT_STREQ(reader.fileHeader.name, "a.txt");
      EXPECT_TRUE(ui.lines.empty());
    } else {
      EXPECT_FALSE(reader.IsOpen());
      // Missing the window gives a single error line, with no header-corrupt report before it.
      EXPECT_EQ(ui.errorLines, std::vector<std::string>{kUnknownFormat});
    }
  }
}

// Identify rejects each of these files without logging anything and without changing the exit
// code, unlike OpenArchive, which reports an unknown format.
TEST_F(ArchiveReaderTest, FilesWithoutAnArchiveAreNotIdentified) {
  const Bytes cases[] = {
      {},
      {'K', 'o', 'v', '!', 0x1A, 0x07},  // shorter than a signature
      Bytes(5000, 'K'),
  };
  for (const Bytes& file : cases) {
    ArchiveReader reader;
    std::string path = Write(file);
    // OpenOrReport only opens the file, so it succeeds even on an empty one.
    ASSERT_TRUE(reader.OpenOrReport(path.c_str(), nullptr));
    EXPECT_FALSE(reader.Identify(true));
  }
  EXPECT_TRUE(ui.lines.empty());
  EXPECT_EQ(CurrentExitCode(), EXIT_OK);
}

TEST_F(ArchiveReaderTest, MainHeaderCrcMismatchFailsUnlessBrokenHeadersAreAllowed) {
  Bytes main = MainBlock();
  // Flipping one bit makes the main block's CRC stop matching its contents.
  main[0] ^= 1;
  std::string path = Write(Concat({Signature(), main, FileEntry("a.txt").Build()}));

  {
    ArchiveReader reader;
    EXPECT_FALSE(reader.OpenArchive(path.c_str(), nullptr));
    // OpenArchive reports the corrupt header, then the unknown format, and leaves the reader
    // closed.
    EXPECT_EQ(ui.errorLines, (std::vector<std::string>{kArchiveHeaderCorrupt, kUnknownFormat}));
    EXPECT_FALSE(reader.IsOpen());
  }
  ui.ClearLog();
  {
    ArchiveReader reader;
    // With broken headers allowed, only the corrupt header is reported, and the walk still reaches
    // the file block.
    ASSERT_TRUE(OpenForExtraction(reader, path));
    EXPECT_EQ(ui.errorLines, std::vector<std::string>{kArchiveHeaderCorrupt});
    EXPECT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_STREQ(reader.fileHeader.name, "a.txt");
  }
  // Neither path raises the exit code for a corrupt main header.
  EXPECT_EQ(CurrentExitCode(), EXIT_OK);
}

// A file block right after the signature is handled exactly like a main block with a bad CRC.
TEST_F(ArchiveReaderTest, ABlockOtherThanTheMainBlockAfterTheSignatureIsABrokenMainHeader) {
  std::string path = Write(Concat({Signature(), FileEntry("a.txt").Build()}));
  ArchiveReader reader;
  EXPECT_FALSE(reader.OpenArchive(path.c_str(), nullptr));
  EXPECT_EQ(ui.errorLines, (std::vector<std::string>{kArchiveHeaderCorrupt, kUnknownFormat}));
}

TEST_F(ArchiveReaderTest, EncryptVersionAbove36IsNotAnArchive) {
  for (uint8_t version : {36, 37}) {
    SCOPED_TRACE(int(version));
    // Error state and log are reset for each version, because version 37 raises the exit code to a
    // warning.
    ResetErrorState();
    ui.ClearLog();
    ArchiveReader reader;
    std::string path = Write(Concat({Signature(), MainBlock(MF_ENC_VERSION, version), EndBlock()}));
    bool known = version <= 36;
    EXPECT_EQ(reader.OpenArchive(path.c_str(), nullptr), known);
    // The version is stored in the header even when it is rejected.
    EXPECT_EQ(reader.mainHeader.encryptVersion, version);
    EXPECT_EQ(CurrentExitCode(), known ? EXIT_OK : EXIT_WARNING);
    EXPECT_EQ(ui.lines, known ? std::vector<std::string>{} : std::vector<std::string>{kUnknownFormat});
  }
}

TEST_F(ArchiveReaderTest, DamagedBlockSizesEndTheWalkWithCorruptHeader) {
  Header shortHeader;
  shortHeader.type = 0x74;
  // This head size is too small for the header it claims to be.
  shortHeader.headSize = 5;
  Entry wrapping = FileEntry("big");
  wrapping.flags |= FF_LARGE;
  wrapping.packSize = 0;
  wrapping.highPackSize = 0x80000000u;  // the block would end before it starts
  const Bytes cases[] = {shortHeader.Build(), wrapping.Build()};
  for (const Bytes& damaged : cases) {
    ResetErrorState();
    ui.ClearLog();
    std::string path = Write(Concat({Signature(), MainBlock(), damaged, EndBlock()}));
    ArchiveReader reader;
    ASSERT_TRUE(reader.OpenOrReport(path.c_str(), nullptr));
    ASSERT_TRUE(reader.Identify(true));
    // Identify's log and error state are cleared, and brokenHeader is reset, so the checks below
    // see only what ReadBlockHeader did.
    ui.ClearLog();
    ResetErrorState();
    reader.brokenHeader = false;
    EXPECT_EQ(reader.ReadBlockHeader(), 0);
    EXPECT_EQ(ui.lines, std::vector<std::string>{kUnnamedHeaderCorrupt});
    // Damaged sizes raise the exit code to EXIT_CRC, while a bad header CRC alone gives only
    // EXIT_WARNING.
    EXPECT_EQ(CurrentExitCode(), EXIT_CRC);
    EXPECT_TRUE(reader.brokenHeader);
  }
}

// Each of these block types is returned once and then skipped together with its data area.
TEST_F(ArchiveReaderTest, SkippedBlockTypesAreSteppedOverWithTheirData) {
  for (uint8_t type : {0x78, 0x75, 0x76, 0x79}) {
    SCOPED_TRACE(int(type));
    std::string path = Write(Concat({Signature(), MainBlock(), LongBlock(type, 1000), FileEntry("next").Build()}));
    ArchiveReader reader;
    ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_EQ(reader.blockType, type);
    // The span is the long block's 11 header bytes plus its 1000 data bytes.
    EXPECT_EQ(reader.nextBlock - reader.blockStart, 11 + 1000);
    reader.SkipToNextBlock();
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_STREQ(reader.fileHeader.name, "next");
  }
  EXPECT_TRUE(ui.lines.empty());
}

// With no end block, ReadBlockHeader returns 0 at the end of the file and reports nothing.
TEST_F(ArchiveReaderTest, WalkEndsSilentlyAtTheEndOfTheFile) {
  std::string path = Write(Concat({Signature(), MainBlock(), FileEntry("a").Build(), FileEntry("b").Build()}));
  ArchiveReader reader;
  ASSERT_TRUE(OpenForExtraction(reader, path));
  std::vector<std::string> names;
  while (reader.ReadBlockHeader() != 0) {
    names.push_back(reader.fileHeader.name);
    reader.SkipToNextBlock();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ui.lines.empty());
  EXPECT_EQ(CurrentExitCode(), EXIT_OK);
}

TEST_F(ArchiveReaderTest, ArchiveCutShortInsideABlockIsUnexpectedEnd) {
  // Both cut blocks have headers that read in full but data that ends early, so only the next
  // header read fails.
  Bytes cutEntry = FileEntry("a", Bytes(100, 7)).Build();
  cutEntry.resize(cutEntry.size() - 40);
  Bytes cutLongBlock = LongBlock(0x78, 100);
  cutLongBlock.resize(cutLongBlock.size() - 1);
  for (const Bytes& cut : {cutEntry, cutLongBlock}) {
    ResetErrorState();
    ui.ClearLog();
    std::string path = Write(Concat({Signature(), MainBlock(), cut}));
    ArchiveReader reader;
    ASSERT_TRUE(OpenForExtraction(reader, path));
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    reader.SkipToNextBlock();
    EXPECT_EQ(reader.ReadBlockHeader(), 0);
    EXPECT_EQ(ui.errorLines, std::vector<std::string>{kUnexpectedEnd});
    // A truncated archive gives EXIT_WARNING.
    EXPECT_EQ(CurrentExitCode(), EXIT_WARNING);
  }
}

// A header with a bad CRC is still parsed and returned, flagged as broken, and the walk can go on
// past it.
TEST_F(ArchiveReaderTest, FileHeaderWithBadCrcIsReportedAndStillReturned) {
  Entry damaged = FileEntry("docs/readme.txt");
  damaged.badCrc = true;
  std::string path = Write(Concat({Signature(), MainBlock(), damaged.Build(), FileEntry("after").Build()}));
  ArchiveReader reader;
  ASSERT_TRUE(OpenForExtraction(reader, path));
  ui.ClearLog();
  ResetErrorState();

  EXPECT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_EQ(reader.blockType, FILE_BLOCK);
  // Forward slashes in the stored name are turned into backslashes, both in the header and in the
  // report.
  EXPECT_STREQ(reader.fileHeader.name, "docs\\readme.txt");
  EXPECT_EQ(reader.fileHeader.fullPackSize, 4u);
  EXPECT_TRUE(reader.brokenHeader);
  EXPECT_EQ(ui.errorLines, std::vector<std::string>{"The file \"docs\\readme.txt\" header is corrupt"});
  EXPECT_EQ(CurrentExitCode(), EXIT_WARNING);

  reader.SkipToNextBlock();
  EXPECT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_STREQ(reader.fileHeader.name, "after");
}

TEST_F(ArchiveReaderTest, ServiceBlockWithBadCrcIsNoLongerFoundByItsName) {
  Entry damaged = ServiceEntry("CMT", {'h', 'i'});
  damaged.badCrc = true;
  std::string path = Write(Concat({Signature(), MainBlock(), damaged.Build(), EndBlock()}));
  ArchiveReader reader;
  ASSERT_TRUE(OpenForExtraction(reader, path));
  ui.ClearLog();
  EXPECT_EQ(reader.FindServiceBlock("CMT"), 0);
  EXPECT_STREQ(reader.serviceHeader.name, "CMT- ???");
  EXPECT_EQ(ui.errorLines, std::vector<std::string>{"The file \"CMT- ???\" header is corrupt"});
}

// The header carries eight trailing bytes that its CRC does not cover. FF_OLD_COMMENT makes that
// CRC acceptable, and without the flag the header is reported as broken.
TEST_F(ArchiveReaderTest, OldCommentFlagLimitsTheCrcToTheParsedFields) {
  for (bool flagged : {true, false}) {
    SCOPED_TRACE(flagged);
    ui.ClearLog();
    Entry entry = FileEntry("a");
    entry.trailer = {'o', 'l', 'd', ' ', 'n', 'o', 't', 'e'};
    entry.crcCoversParsedOnly = true;
    if (flagged) entry.flags |= FF_OLD_COMMENT;
    std::string path = Write(Concat({Signature(), MainBlock(), entry.Build(), EndBlock()}));
    ArchiveReader reader;
    ASSERT_TRUE(OpenForExtraction(reader, path));
    ui.ClearLog();
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    // The log stays empty exactly when the flag makes the CRC acceptable.
    EXPECT_EQ(reader.brokenHeader, !flagged);
    EXPECT_EQ(ui.lines.empty(), flagged);
    // The data area still starts after the whole header.
    reader.SkipToNextBlock();
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_EQ(reader.blockType, END_BLOCK);
  }
}

// The pre-scan sets hasComment only for a CMT block that comes before the first file entry.
// FF_CONT_PREV on a file or service block marks a later volume, and so does a volume without
// MF_FIRST_VOLUME, unless its entry has unpVer 20.
TEST_F(ArchiveReaderTest, PreScanFindsTheCommentAndLaterVolumes) {
  Entry later = FileEntry("a");
  later.flags |= FF_CONT_PREV;
  Entry oldVersion = FileEntry("a");
  oldVersion.unpVer = 20;
  Entry continuedService = ServiceEntry("STM");
  continuedService.flags |= FF_CONT_PREV;
  struct Case {
    const char* what;
    uint16_t mainFlags;
    Bytes blocks;
    bool hasComment;
    bool notFirstVolume;
  } cases[] = {
      {"comment block", 0, Concat({ServiceEntry("CMT", {'x'}).Build(), FileEntry("a").Build()}), true, false},
      {"continued entry", 0, later.Build(), false, true},
      {"continued service block", 0, continuedService.Build(), false, true},
      {"volume, not the first", MF_VOLUME, FileEntry("a").Build(), false, true},
      {"volume, not the first, old entry", MF_VOLUME, oldVersion.Build(), false, false},
      {"first volume", MF_VOLUME | MF_FIRST_VOLUME, FileEntry("a").Build(), false, false},
      {"comment after an entry is not seen", 0,
       Concat({FileEntry("a").Build(), ServiceEntry("CMT", {'x'}).Build()}), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write(Concat({Signature(), MainBlock(c.mainFlags), c.blocks, EndBlock()}));
    ArchiveReader reader;
    ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
    EXPECT_EQ(reader.hasComment, c.hasComment);
    EXPECT_EQ(reader.notFirstVolume, c.notFirstVolume);
    EXPECT_EQ(reader.isVolume, (c.mainFlags & MF_VOLUME) != 0);
    // The walk starts again right after the main block.
    EXPECT_EQ(reader.Tell(), 7 + 13);
    // The signature's 7 bytes and the main block's 13 put the first block at offset 20.
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_EQ(reader.blockStart, 7 + 13);
  }
}

TEST_F(ArchiveReaderTest, MainAndEndFieldsAreDecoded) {
  Header main;
  main.type = 0x73;
  // MF_ENC_VERSION adds the one-byte encrypt version after the two-byte and four-byte fields.
  main.flags = MF_SOLID | MF_ENC_VERSION;
  main.U16(0x0102).U32(0x03040506).U8(29);
  std::string path =
      Write(Concat({Signature(), main.Build(), EndBlock(EF_NEXT_VOLUME | EF_DATA_CRC | EF_VOLUME_NUMBER, 0xCAFEF00D, 3)}));
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
  EXPECT_TRUE(reader.isSolid);
  EXPECT_EQ(reader.mainHeader.highPosAv, 0x0102);
  EXPECT_EQ(reader.mainHeader.posAv, 0x03040506u);
  EXPECT_EQ(reader.mainHeader.encryptVersion, 29);
  EXPECT_EQ(reader.FindBlock(END_BLOCK), 13);
  EXPECT_EQ(reader.endHeader.flags & EF_NEXT_VOLUME, EF_NEXT_VOLUME);
  EXPECT_EQ(reader.endHeader.dataCrc, 0xCAFEF00Du);
  EXPECT_EQ(reader.endHeader.volumeNumber, 3);
}

// The finders match names exactly, so "CMTX" is passed over, and a block behind the end block is
// never reached.
TEST_F(ArchiveReaderTest, FindersStopAtTheEndBlock) {
  std::string path = Write(Concat({Signature(), MainBlock(), ServiceEntry("CMTX").Build(), FileEntry("a").Build(),
                                   ServiceEntry("CMT", {'1'}).Build(), EndBlock(), ServiceEntry("ACL").Build()}));
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
  // The start of the first block is kept so that the second search can begin again from there.
  const int64_t firstBlock = reader.Tell();

  EXPECT_GT(reader.FindServiceBlock("CMT"), 0);
  EXPECT_STREQ(reader.serviceHeader.name, "CMT");
  reader.SkipToNextBlock();
  EXPECT_EQ(reader.FindServiceBlock("ACL"), 0);  // behind the end block

  reader.Seek(firstBlock);
  EXPECT_GT(reader.FindBlock(FILE_BLOCK), 0);
  EXPECT_STREQ(reader.fileHeader.name, "a");
  reader.SkipToNextBlock();
  EXPECT_EQ(reader.FindBlock(FILE_BLOCK), 0);
  // A FindBlock that fails still leaves the end block as the current block.
  EXPECT_EQ(reader.blockType, END_BLOCK);
}

// CheckArchive(true) ends the process with exit code 2 and writes the unknown-format message,
// which EXPECT_EXIT matches against stderr.
TEST_F(ArchiveReaderTest, CheckArchiveStopsTheProgramOnAFileWithoutArchive) {
  std::string path = Write(Bytes(100, 'x'));
  EXPECT_EXIT(
      {
        ArchiveReader reader;
        reader.OpenOrReport(path.c_str(), nullptr);
        reader.CheckArchive(true);
      },
      ::testing::ExitedWithCode(2), kUnknownFormat);
}

// Cancellation is checked only once every 128 blocks. A walk over 120 blocks finishes and exits
// with 0, while a walk over 140 passes a check and ends the process with 255 before FindBlock can
// return.
TEST_F(ArchiveReaderTest, LongSearchesPollForCancelEvery128Blocks) {
  auto archiveWithSkippedBlocks = [&](int count) {
    Bytes file = Concat({Signature(), MainBlock()});
    for (int i = 0; i < count; i++) {
      Bytes block = LongBlock(0x78, 0);
      file.insert(file.end(), block.begin(), block.end());
    }
    Bytes end = EndBlock();
    file.insert(file.end(), end.begin(), end.end());
    return Write(file, "blocks" + std::to_string(count) + ".kov");
  };
  std::string shortWalk = archiveWithSkippedBlocks(120);
  std::string longWalk = archiveWithSkippedBlocks(140);
  auto findEndWhileCancelled = [](const std::string& path) {
    PollCancel();  // starts the cancel clock
    // The wait lets time pass on the cancel clock, so the cancel request is acted on at the next
    // check.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    SetCancelState(CancelState::Requested);
    ArchiveReader reader;
    reader.OpenOrReport(path.c_str(), nullptr);
    reader.Identify(false);
    bool found = reader.FindBlock(END_BLOCK) > 0;
    // Each walk runs in a child process that EXPECT_EXIT starts, so its exit code carries the
    // result.
    platform::ExitProcess(found ? 0 : 1);
  };
  EXPECT_EXIT(findEndWhileCancelled(shortWalk), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(findEndWhileCancelled(longWalk), ::testing::ExitedWithCode(255), "");
}

// ---- Encrypted headers ------------------------------------------------------
//
// Archives made by the packer's writer, whose AES and header layout are its own.

class EncryptedHeadersTest : public ArchiveReaderTest {
 protected:
  // Each name is stored with 21 bytes of data, and the writer's layout is kept for the walk test
  // to compare with.
  Bytes Archive(const std::string& password, const std::vector<std::string>& names) {
    kovpack::PasswordCipher cipher(password);
    kovpack::ArchiveOptions options;
    options.cipher = &cipher;
    options.encryptHeaders = true;
    kovpack::MemorySink sink;
    kovpack::ArchiveWriter writer(options, sink);
    for (const std::string& name : names) {
      kovpack::EntryInfo entry;
      // The name is widened one char at a time, which is enough for the ASCII names used here.
      entry.name = std::u16string(name.begin(), name.end());
      writer.AddFile(entry, kovpack::StoredData(Bytes(21, 'z')));
    }
    writer.Finish();
    layout = writer.Layout();
    return sink.volumes.at(0);
  }

  std::vector<kovpack::BlockRecord> layout;
};

// The reader's block starts and ends must equal the writer's offsets, header sizes and data sizes,
// including the salts and padding. The password is asked for only once.
TEST_F(EncryptedHeadersTest, WalksBlocksBehindSaltsAndPadding) {
  ui.passwords = {"secret"};
  std::string path = Write(Archive("secret", {"one.txt", "two.txt"}));
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
  EXPECT_TRUE(reader.headersEncrypted);

  std::vector<std::string> names;
  size_t block = 1;  // the writer's record 0 is the main block
  while (reader.ReadBlockHeader() != 0) {
    ASSERT_LT(block, layout.size());
    const kovpack::BlockRecord& record = layout[block++];
    EXPECT_EQ(uint64_t(reader.blockStart), record.offset);
    // nextBlock lies after both the header and the data area of the block.
    EXPECT_EQ(uint64_t(reader.nextBlock), record.offset + record.headerSize + record.dataSize);
    EXPECT_EQ(reader.blockType, record.type);
    if (reader.blockType == FILE_BLOCK) names.push_back(reader.fileHeader.name);
    reader.SkipToNextBlock();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(reader.blockType, END_BLOCK);
  EXPECT_EQ(ui.passwordQuestions, 1);
  EXPECT_TRUE(ui.lines.empty());
  EXPECT_EQ(CurrentExitCode(), EXIT_OK);
}

// The wrong password is noticed at the first encrypted block. Identify still succeeds, but the
// archive is closed, the walk returns nothing and the exit code becomes EXIT_CRC.
TEST_F(EncryptedHeadersTest, WrongPasswordEndsTheWalkAndClosesTheArchive) {
  ui.passwords = {"wrong"};
  std::string path = Write(Archive("secret", {"one.txt"}));
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenOrReport(path.c_str(), nullptr));
  EXPECT_TRUE(reader.Identify(true));  // the pre-scan meets the first encrypted block
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.ReadBlockHeader(), 0);
  ASSERT_FALSE(ui.errorLines.empty());
  EXPECT_EQ(ui.errorLines.back(), "CRC failed in the encrypted file " + path + " (wrong password ?)");
  EXPECT_TRUE(reader.brokenHeader);
  EXPECT_EQ(CurrentExitCode(), EXIT_CRC);
}

// No password is queued, so the request is declined and the process ends with 255.
TEST_F(EncryptedHeadersTest, DecliningThePasswordStopsWithUserBreak) {
  std::string path = Write(Archive("secret", {"one.txt"}));
  EXPECT_EXIT(
      {
        ArchiveReader reader;
        reader.OpenArchive(path.c_str(), nullptr);
      },
      ::testing::ExitedWithCode(255), "");
}

// A volume may end in 7 reserved zero bytes that were never encrypted. The
// stored end block here ends in 7 zero bytes and still decrypts to an end block
// with EF_REV_SPACE whose CRC does not match; it is found by trying its first
// bytes. It counts as intact.
TEST_F(EncryptedHeadersTest, EndBlockEndingInReservedZerosCountsAsIntact) {
  const char* password = "secret";
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t key[16], iv[16];
  ASSERT_TRUE(GetKeyAndIv(password, salt, false, key, iv));
  AesDecryptor aes;
  aes.Init(key, iv);
  Bytes stored(16, 0);
  bool found = false;
  // Values of up to 24 bits are tried in the first four bytes of a zero block until its decryption
  // looks like an end block with EF_REV_SPACE, a head size of at least 7, and a CRC that does not
  // match.
  for (uint32_t n = 0; n < (1u << 24) && !found; n++) {
    std::memcpy(stored.data(), &n, sizeof n);
    uint8_t plain[16];
    // The chain is reset to the IV so that each try decrypts as the archive's first encrypted
    // block.
    std::memcpy(aes.chain, iv, 16);
    aes.DecryptCbc(stored.data(), 16, plain);
    unsigned headSize = plain[5] | (plain[6] << 8);
    // plain[2] is the block type, plain[3] and plain[4] are the flag bytes, and the head size
    // comes after them.
    if (plain[2] != END_BLOCK || plain[4] != 0 || !(plain[3] & EF_REV_SPACE) || headSize < 7) continue;
    size_t valid = headSize <= 16 ? headSize : 7;  // the file ends after these 16 bytes
    // The CRC covers the header after its own two bytes, and only its low 16 bits are compared.
    uint16_t crc = uint16_t(~Crc32(0xFFFFFFFFu, plain + 2, valid - 2));
    found = crc != uint16_t(plain[0] | (plain[1] << 8));
  }
  ASSERT_TRUE(found);

  ui.passwords = {password};
  // The file holds the signature, a main block with encrypted headers, the 8-byte salt and the 16
  // stored bytes, whose last 12 are zero.
  std::string path = Write(Concat({Signature(), MainBlock(MF_ENCRYPTED_HEADERS), Bytes(salt, salt + 8), stored}));
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
  EXPECT_GT(reader.FindBlock(END_BLOCK), 0);
  // Finding this end block logs no error and leaves the exit code at EXIT_OK.
  EXPECT_TRUE(ui.errorLines.empty());
  EXPECT_EQ(CurrentExitCode(), EXIT_OK);
}

// The module searches its own file for the signature, so its code must not
// hold the seven bytes in a row anywhere.
TEST(ArchiveSignature, IsNotSpelledOutInTheModuleCode) {
  const Bytes signature = Signature();
  // Changing any one byte by 0x20 must make the check fail.
  EXPECT_TRUE(IsArchiveSignature(signature.data()));
  for (size_t i = 0; i < signature.size(); i++) {
    Bytes changed = signature;
    changed[i] ^= 0x20;
    EXPECT_FALSE(IsArchiveSignature(changed.data())) << i;
  }
  for (const char* artifact : {"/libzendor_core.a", "/zendor-sfx"}) {
    std::ifstream in(std::string(ZENDOR_BUILD_DIR) + artifact, std::ios::binary);
    // A build artifact that does not exist is skipped, so the test still passes when those files
    // are absent.
    if (!in) continue;
    Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::search(image.begin(), image.end(), signature.begin(), signature.end()), image.end()) << artifact;
  }
}

}  // namespace
