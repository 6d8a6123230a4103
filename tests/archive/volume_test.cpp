/*
 * Tests how volume names are derived and how NextVolume moves a reader from one volume to the
 * next. The name functions are checked on plain strings. The switch is checked on hand-built
 * two-volume archives in which one entry is split: the reader stands past the first part, and the
 * fixture's PackedDataIo carries the packed CRC and counters across. The tests check where the
 * reader lands, how the io's fields are reset, what the UI is shown or asked, and that a failed
 * switch leaves the reader on its old volume at the same offset.
 */
#include "archive/volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/packed_data_io.h"
#include "errors/error_state.h"
#include "helpers/archive_bytes.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "platform/platform.h"
#include "support/crc32.h"

using namespace archive_bytes;

namespace {

// NextVolumeName edits the buffer in place. Its result is ignored here, so a name with no
// successor comes back unchanged.
std::string Next(const std::string& name, bool oldNaming) {
  char buffer[1024];
  std::strcpy(buffer, name.c_str());
  NextVolumeName(buffer, sizeof buffer, oldNaming);
  return buffer;
}

// Old naming replaces the extension with k00 and counts up, carrying into the letter (k99 becomes
// l00); no extension or a bare dot gets .k00, and dots in folder names are ignored. New naming
// increments the partN number, widening it as needed (9 to 10, 99 to 100), and the extension
// always becomes .kov. The last case shows old naming on a new-style name only replacing the
// extension.
TEST(VolumeNames, NextName) {
  struct Case {
    const char* name;
    bool oldNaming;
    const char* next;
  } cases[] = {
      {"setup.exe", true, "setup.k00"},
      {"setup.k00", true, "setup.k01"},
      {"setup.k09", true, "setup.k10"},
      {"setup.k99", true, "setup.l00"},
      {"SETUP.SFX", true, "SETUP.k00"},
      {"setup", true, "setup.k00"},
      {"setup.", true, "setup.k00"},
      {"dir.d/setup", true, "dir.d/setup.k00"},
      {"C:\\dir.d\\setup", true, "C:\\dir.d\\setup.k00"},
      {"name.part1.exe", false, "name.part2.kov"},
      {"name.part9.kov", false, "name.part10.kov"},
      {"name.part99.kov", false, "name.part100.kov"},
      {"vol2.part3.kov", false, "vol2.part4.kov"},
      {"dir\\name.part19.kov", false, "dir\\name.part20.kov"},
      {"name.part1.kov", true, "name.part1.k00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Next(c.name, c.oldNaming), c.next) << c.name;
}

// With new naming the number is looked for in the final component only: a
// renamed first volume never leads to a file in another folder or on another
// drive.
TEST(VolumeNames, NoNumberInTheFinalComponentGivesNoSuccessor) {
  // Each name has digits only in a folder, or none at all. NextVolumeName returns false and leaves
  // the buffer as it was.
  for (const char* name : {"C:\\Users\\bob\\Downloads\\setup.exe", "/srv/pkgs-v1/setup", "dir2\\setup.kov",
                           "x9/setup."}) {
    char buffer[1024];
    std::strcpy(buffer, name);
    EXPECT_FALSE(NextVolumeName(buffer, sizeof buffer, false)) << name;
    EXPECT_STREQ(buffer, name);
    EXPECT_EQ(VolumeNumberPart(name), kNoVolumeNumber) << name;
  }
  // A number in the final component is counted up while the folder's digits are kept, and old
  // naming needs no number.
  EXPECT_EQ(Next("/srv/pkgs-v1/setup.part1.exe", false), "/srv/pkgs-v1/setup.part2.kov");
  EXPECT_EQ(Next("/srv/pkgs-v1/setup", true), "/srv/pkgs-v1/setup.k00");
}

// The result is the offset of the last digit of the number used. In name.part3.kov the 3 is at
// index 9, and in name.part12.kov the 2 is at 10. In a.b1c2.kov the 1 is at 3, so the first number
// after the dot is chosen over the later 2.
TEST(VolumeNames, VolumeNumberPart) {
  EXPECT_EQ(VolumeNumberPart("name.part3.kov"), 9u);
  EXPECT_EQ(VolumeNumberPart("vol2.part3.kov"), 9u);
  EXPECT_EQ(VolumeNumberPart("name.part12.kov"), 10u);
  EXPECT_EQ(VolumeNumberPart("a.b1c2.kov"), 3u);  // the number after the dot wins
  EXPECT_EQ(VolumeNumberPart("setup.k07"), 8u);
  EXPECT_EQ(VolumeNumberPart("d1.x/name7"), 9u);
}

// Two volumes of one archive with an entry split across them.
class NextVolumeTest : public ::testing::Test {
 protected:
  // Two different fill bytes make a part read from the wrong place show up.
  const Bytes part1 = Bytes(300, 0x31);
  const Bytes part2 = Bytes(200, 0x32);

  void SetUp() override {
    ResetProcessState();
  }

  // The first part of "big" is flagged to continue, and the end block announces a next volume.
  // fileCrc holds this part's packed CRC, the inverted Crc32 of part1. A packedCrc of 0 means that
  // value is computed, and any other value is stored as given, to force a mismatch.
  Bytes FirstVolume(uint16_t namingFlag = MF_NEW_NAMING, uint32_t packedCrc = 0) {
    Entry first;
    first.name = "big";
    first.flags |= FF_CONT_NEXT;
    first.data = part1;
    first.fileCrc = packedCrc != 0 ? packedCrc : ~Crc32(0xFFFFFFFFu, part1.data(), part1.size());
    return Concat({Signature(), MainBlock(MF_VOLUME | MF_FIRST_VOLUME | namingFlag), first.Build(),
                   EndBlock(EF_NEXT_VOLUME)});
  }

  // A CMT service block comes before the continued entry, so NextVolume has to pass over it to
  // stand at a file block. The expected normalised attribute 0x20 is checked against the attr set
  // here.
  Bytes SecondVolume(uint16_t namingFlag = MF_NEW_NAMING) {
    Entry second;
    second.name = "big";
    second.flags |= FF_CONT_PREV;
    second.hostOs = 3;
    second.attr = 0x1A4;
    second.data = part2;
    return Concat({Signature(), MainBlock(MF_VOLUME | namingFlag), ServiceEntry("CMT").Build(), second.Build(),
                   EndBlock()});
  }

  static Entry ServiceEntry(const std::string& name) {
    Entry e;
    e.type = SERVICE_BLOCK;
    e.name = name;
    return e;
  }

  // Opens the first volume and stands at the end of the split entry's data.
  void OpenAtSplit(ArchiveReader& reader, const std::string& path) {
    ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    ASSERT_EQ(reader.blockType, FILE_BLOCK);
    reader.SkipToNextBlock();
    io.packedCrc = Crc32(0xFFFFFFFFu, part1.data(), part1.size());
    io.packedLeft = 0;
  }

  // The reader must stand at the start of part2's data, 200 bytes before the next block. The io is
  // reset for the new part: 200 bytes left, CRC at the seed, count at 0. It does not continue,
  // because the second part is not flagged that way. The progress size is the second volume's
  // size.
  void ExpectInSecondPart(ArchiveReader& reader, const std::string& path) {
    EXPECT_EQ(std::string(reader.FileName()), path);
    EXPECT_EQ(reader.blockType, FILE_BLOCK);
    EXPECT_TRUE(reader.fileHeader.flags & FF_CONT_PREV);
    EXPECT_EQ(reader.fileHeader.fileAttr, 0x20u);  // normalised
    EXPECT_EQ(reader.Tell(), reader.nextBlock - int64_t(part2.size()));
    EXPECT_EQ(io.packedLeft, int64_t(part2.size()));
    EXPECT_FALSE(io.continueInNextVolume);
    EXPECT_EQ(io.packedCrc, 0xFFFFFFFFu);
    EXPECT_EQ(io.packedBytesRead, 0u);
    EXPECT_EQ(io.archiveSizeForProgress, SecondVolume().size());
  }

  RecordingUiHost ui;
  TempFolder dir;
  PackedDataIo io;
};

TEST_F(NextVolumeTest, ContinuesASplitEntryInTheNextVolume) {
  std::string first = dir.Write("setup.part1.kov", FirstVolume());
  std::string second = dir.Write("setup.part2.kov", SecondVolume());
  ArchiveReader reader;
  OpenAtSplit(reader, first);
  io.packedBytesRead = 300;
  io.continueInNextVolume = true;

  ASSERT_TRUE(NextVolume(reader, &io));
  ExpectInSecondPart(reader, second);
  // The message carries the volume's file name without its folder.
  EXPECT_EQ(ui.lines, std::vector<std::string>{"Extracting from setup.part2.kov"});
  EXPECT_EQ(ui.volumeQuestions, 0);
  EXPECT_EQ(CurrentExitCode(), EXIT_OK);
}

// A stored CRC that does not match part1 produces one error line naming the entry, yet the switch
// still succeeds and the exit code stays EXIT_OK.
TEST_F(NextVolumeTest, PackedCrcMismatchIsReportedAndTheSwitchGoesOn) {
  std::string first = dir.Write("setup.part1.kov", FirstVolume(MF_NEW_NAMING, 0x12345678));
  std::string second = dir.Write("setup.part2.kov", SecondVolume());
  ArchiveReader reader;
  OpenAtSplit(reader, first);
  ASSERT_TRUE(NextVolume(reader, &io));
  EXPECT_EQ(ui.errorLines, std::vector<std::string>{"Packed data CRC failed in big"});
  ExpectInSecondPart(reader, second);
  EXPECT_EQ(CurrentExitCode(), EXIT_OK);
}

// Only setup.part1.k00 exists beside the first volume, and it is found without a question to the
// user.
TEST_F(NextVolumeTest, OldStyleSuccessorOfANewStyleNameIsOpenedWithoutAsking) {
  std::string first = dir.Write("setup.part1.kov", FirstVolume());
  std::string second = dir.Write("setup.part1.k00", SecondVolume());
  ArchiveReader reader;
  OpenAtSplit(reader, first);
  ASSERT_TRUE(NextVolume(reader, &io));
  ExpectInSecondPart(reader, second);
  EXPECT_EQ(ui.volumeQuestions, 0);
}

// With naming flag 0 the next name follows the old scheme, from setup.exe to setup.k00.
TEST_F(NextVolumeTest, OldNamingFollowsTheModuleName) {
  std::string first = dir.Write("setup.exe", FirstVolume(0));
  std::string second = dir.Write("setup.k00", SecondVolume(0));
  ArchiveReader reader;
  OpenAtSplit(reader, first);
  ASSERT_TRUE(NextVolume(reader, &io));
  ExpectInSecondPart(reader, second);
}

// The computed successor is absent, so the UI is asked once with its full path. The name it gives
// back is opened and checked like a normal successor.
TEST_F(NextVolumeTest, AsksForAMissingVolume) {
  std::string first = dir.Write("setup.part1.kov", FirstVolume());
  std::string elsewhere = dir.Write("moved.kov", SecondVolume());
  ui.nextVolumes = {elsewhere};
  ArchiveReader reader;
  OpenAtSplit(reader, first);
  ASSERT_TRUE(NextVolume(reader, &io));
  EXPECT_EQ(ui.askedVolumeNames, std::vector<std::string>{(dir / "setup.part2.kov").string()});
  ExpectInSecondPart(reader, elsewhere);
}

// With no answer queued, the UI gives up. There is one error, one question, and the reader is
// still open on the first volume at the offset it had.
TEST_F(NextVolumeTest, GivingUpLeavesTheReaderWhereItWas) {
  std::string first = dir.Write("setup.part1.kov", FirstVolume());
  ArchiveReader reader;
  OpenAtSplit(reader, first);
  int64_t position = reader.Tell();
  EXPECT_FALSE(NextVolume(reader, &io));
  EXPECT_EQ(ui.errorLines, std::vector<std::string>{"The required volume is absent"});
  EXPECT_EQ(ui.volumeQuestions, 1);
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(std::string(reader.FileName()), first);
  EXPECT_EQ(reader.Tell(), position);
}

// A first volume renamed to a name without a number, in a folder whose name
// has one: the volume beside the next folder is never taken for its successor.
TEST_F(NextVolumeTest, RenamedFirstVolumeLooksNowhereElse) {
  std::filesystem::create_directories(dir / "pkgs-v1");
  std::filesystem::create_directories(dir / "pkgs-v2");
  std::string first = dir.Write("pkgs-v1/setup", FirstVolume());
  dir.Write("pkgs-v2/setup.kov", SecondVolume());
  dir.Write("pkgs-v2/setup", SecondVolume());
  ArchiveReader reader;
  OpenAtSplit(reader, first);
  EXPECT_FALSE(NextVolume(reader, &io));
  EXPECT_EQ(ui.errorLines, std::vector<std::string>{"The required volume is absent"});
  EXPECT_EQ(std::string(reader.FileName()), first);
  // The question still comes, with the name as it is for the user to change.
  EXPECT_EQ(ui.askedVolumeNames, std::vector<std::string>{first});
}

// At the end block, rather than inside the split entry, NextVolume opens the next volume, stops at
// its first block (here the CMT block) and clears the continue flag.
TEST_F(NextVolumeTest, AtAnEndBlockTheNextVolumeStartsAfresh) {
  std::string first = dir.Write("setup.part1.kov", FirstVolume());
  std::string second = dir.Write("setup.part2.kov", SecondVolume());
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(first.c_str(), nullptr));
  ASSERT_GT(reader.FindBlock(END_BLOCK), 0);
  io.continueInNextVolume = true;
  ASSERT_TRUE(NextVolume(reader, &io));
  EXPECT_EQ(std::string(reader.FileName()), second);
  EXPECT_EQ(reader.blockType, SERVICE_BLOCK);  // the first block, whatever it is
  EXPECT_FALSE(io.continueInNextVolume);
}

// The narrow path with '?' cannot open the file, so it is opened through the wide name. After the
// switch, both the wide and the narrow name advance to part2, and the narrow one keeps its '?'
// form.
TEST_F(NextVolumeTest, WideNameGetsTheNewTail) {
  std::string second = dir.Write("\xC3\xBCn\xC3\xAF" "code.part2.kov", SecondVolume());
  std::string first = dir.Write("\xC3\xBCn\xC3\xAF" "code.part1.kov", FirstVolume());
  // The narrow name is a lossy stand-in; only the wide name finds the files.
  std::string narrow = (dir / "?n?code.part1.kov").string();
  std::vector<WideChar> wide(1024);
  ASSERT_TRUE(platform::AnsiToWide(first.c_str(), wide.data(), wide.size()));
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(narrow.c_str(), wide.data()));
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  reader.SkipToNextBlock();
  io.packedCrc = Crc32(0xFFFFFFFFu, part1.data(), part1.size());
  ASSERT_TRUE(NextVolume(reader, &io));
  std::vector<WideChar> expected(1024);
  ASSERT_TRUE(platform::AnsiToWide(second.c_str(), expected.data(), expected.size()));
  EXPECT_EQ(std::u16string(reader.FileNameW()), std::u16string(expected.data()));
  EXPECT_EQ(std::string(reader.FileName()), (dir / "?n?code.part2.kov").string());
}

}  // namespace
