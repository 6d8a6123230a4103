// Archives made by the packer's writer, read back by the module's reader: the
// two are written apart, so each checks the other's reading of the format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/packed_data_io.h"
#include "archive/volume.h"
#include "errors/error_state.h"
#include "helpers/archive_bytes.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "kovpack/archive_writer.h"
#include "kovpack/volume_names.h"
#include "support/crc32.h"

using archive_bytes::Bytes;

namespace {

class WriterRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
  }

  // Writes the volumes under the names the writer gives them; returns the paths.
  std::vector<std::string> WriteVolumes(const kovpack::MemorySink& sink, const std::string& firstName, bool newNaming) {
    std::vector<std::string> paths;
    std::vector<std::string> names = kovpack::VolumeNames(firstName, sink.volumes.size(), newNaming);
    for (size_t i = 0; i < names.size(); i++) paths.push_back(dir.Write(names[i], sink.volumes[i]));
    return paths;
  }

  RecordingUiHost ui;
  TempFolder dir;
};

// Each entry is a one-byte stored file whose name is written in a given form, then read back in
// order. FF_UNICODE is expected for the Packed and Utf8 forms, and not for an ASCII name under
// Auto or for NarrowOnly. The surrogate-pair name is checked in both wide forms.
TEST_F(WriterRoundTripTest, NamesInEveryForm) {
  struct Case {
    std::u16string name;
    kovpack::NameForm form;
    bool unicode;
  } cases[] = {
      {u"plain.txt", kovpack::NameForm::Auto, false},
      {u"dir\\caf\u00E9.txt", kovpack::NameForm::Packed, true},
      {u"dir\\caf\u00E9.txt", kovpack::NameForm::Utf8, true},
      {u"\u4E2D\u6587\\\u043F\u0440\u0438\u0432\u0435\u0442.doc", kovpack::NameForm::Packed, true},
      {std::u16string(u"emoji ") + char16_t(0xD83D) + char16_t(0xDE00), kovpack::NameForm::Utf8, true},
      {std::u16string(u"emoji ") + char16_t(0xD83D) + char16_t(0xDE00), kovpack::NameForm::Packed, true},
      {u"only\\narrow", kovpack::NameForm::NarrowOnly, false},
  };
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer({}, sink);
  for (const Case& c : cases) {
    kovpack::EntryInfo entry;
    entry.name = c.name;
    entry.nameForm = c.form;
    writer.AddFile(entry, kovpack::StoredData(Bytes{1}));
  }
  writer.Finish();
  std::string path = dir.Write("names.kov", sink.volumes[0]);

  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(kovpack::Utf16ToUtf8(c.name));
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_FALSE(reader.brokenHeader);
    EXPECT_EQ((reader.fileHeader.flags & FF_UNICODE) != 0, c.unicode);
    // The wide name is compared only when the entry carries it.
    if (c.unicode) EXPECT_EQ(std::u16string(reader.fileHeader.nameW), c.name);
    // The narrow name: the stored narrow form, or (UTF-8 names) the name in
    // the narrow code page, which on Linux is UTF-8 itself.
    std::string narrow = c.form == kovpack::NameForm::Utf8 ? kovpack::Utf16ToUtf8(c.name)
                         : c.unicode                       ? kovpack::NarrowFormOf(c.name)
                                                           : kovpack::Utf16ToUtf8(c.name);
    EXPECT_EQ(std::string(reader.fileHeader.name), narrow);
    // Moves past the one-byte data so the next header can be read.
    reader.SkipToNextBlock();
  }
  EXPECT_TRUE(ui.lines.empty());
}

// 4096 bytes of prefix come before the archive, and the reader must find its start at that offset.
// The test then checks each entry's header fields as written: times with their remainders, sizes,
// and attributes.
TEST_F(WriterRoundTripTest, TimesSizesAndAttributes) {
  kovpack::MemorySink sink;
  kovpack::ArchiveOptions options;
  options.prefix = Bytes(4096, 0x90);  // an installer: the archive follows the module
  kovpack::ArchiveWriter writer(options, sink);

  kovpack::EntryInfo timed;
  timed.name = u"timed";
  timed.times.mtime = {2021, 3, 4, 5, 6, 7, 1234567};
  timed.times.ctime = {2019, 12, 31, 23, 59, 58, 0};
  timed.times.atime = {2022, 1, 1, 0, 0, 1, 9999999};
  writer.AddFile(timed, kovpack::StoredData(Bytes(10, 't')));

  kovpack::EntryInfo large;
  large.name = u"large";
  // FF_LARGE must be set even though the sizes, 3 bytes each, are small.
  large.forceLarge = true;
  large.unknownSize = false;
  writer.AddFile(large, kovpack::StoredData(Bytes(3, 'l')));

  kovpack::EntryInfo unknown;
  unknown.name = u"unknown";
  // For an entry of unknown size, the unpacked size comes back as the fixed value the test
  // expects, while the packed size stays at the 5 bytes stored.
  unknown.unknownSize = true;
  writer.AddFile(unknown, kovpack::StoredData(Bytes(5, 'u')));

  kovpack::EntryInfo folder;
  folder.name = u"folder";
  folder.directory = true;
  folder.hostOs = kovpack::kHostUnix;
  folder.attributes = 0x41ED;
  writer.AddDirectory(folder);
  writer.Finish();
  std::string path = dir.Write("setup.exe", sink.volumes[0]);

  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
  EXPECT_EQ(reader.archiveStart, 4096u);

  ASSERT_GT(reader.ReadBlockHeader(), 0);
  const FileHeader& h = reader.fileHeader;
  auto fields = [](const TimeStamp& t) {
    return std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second, int(t.remainder)};
  };
  EXPECT_EQ(fields(h.mtime), (std::vector<int>{2021, 3, 4, 5, 6, 7, 1234567}));
  EXPECT_EQ(fields(h.ctime), (std::vector<int>{2019, 12, 31, 23, 59, 58, 0}));
  EXPECT_EQ(fields(h.atime), (std::vector<int>{2022, 1, 1, 0, 0, 1, 9999999}));
  // No archive time was given, so none may come back.
  EXPECT_FALSE(h.arctime.IsSet());
  EXPECT_EQ(h.fullUnpSize, 10u);
  EXPECT_EQ(h.fileCrc, kovpack::DataCrc(Bytes(10, 't')));

  reader.SkipToNextBlock();
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_TRUE(h.flags & FF_LARGE);
  EXPECT_EQ(h.fullPackSize, 3u);
  EXPECT_EQ(h.fullUnpSize, 3u);

  reader.SkipToNextBlock();
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_EQ(h.fullUnpSize, 9223372032559808512ull);
  EXPECT_EQ(h.fullPackSize, 5u);

  reader.SkipToNextBlock();
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_STREQ(h.name, "folder");
  EXPECT_TRUE(reader.IsDirectoryEntry());
  // The directory's Unix-host attributes become 0x10 after normalising.
  reader.NormalizeAttributes();
  EXPECT_EQ(h.fileAttr, 0x10u);

  reader.SkipToNextBlock();
  EXPECT_EQ(reader.FindBlock(END_BLOCK), 7);
  EXPECT_TRUE(ui.lines.empty());
}

// An entry split over several volumes comes back whole through the volume
// switch, under either naming scheme, with every part's packed CRC right.
TEST_F(WriterRoundTripTest, SplitEntryAcrossVolumes) {
  Bytes content(2500);
  for (size_t i = 0; i < content.size(); i++) content[i] = uint8_t(i * 13 + i / 256);
  for (bool newNaming : {true, false}) {
    SCOPED_TRACE(newNaming);
    kovpack::MemorySink sink;
    kovpack::ArchiveOptions options;
    // 2500 bytes in volumes of 1000 give at least three volumes, as the assertion below requires.
    options.volumeSize = 1000;
    options.newNaming = newNaming;
    kovpack::ArchiveWriter writer(options, sink);
    kovpack::EntryInfo entry;
    entry.name = u"big.bin";
    writer.AddFile(entry, kovpack::StoredData(content));
    writer.Finish();
    ASSERT_GE(sink.volumes.size(), 3u);
    // The first name matches the scheme: setup.part1.exe for new naming, setup.exe for old.
    std::vector<std::string> paths = WriteVolumes(sink, newNaming ? "setup.part1.exe" : "setup.exe", newNaming);

    ArchiveReader reader;
    ASSERT_TRUE(reader.OpenArchive(paths[0].c_str(), nullptr));
    EXPECT_EQ(reader.isVolume, true);
    ASSERT_GT(reader.FindBlock(FILE_BLOCK), 0);
    PackedDataIo io;
    // The io is set up as extraction sets it up, but the bytes are read straight from the reader,
    // one part per pass. packedLeft is the current part's size, which NextVolume resets at each
    // switch.
    io.packedLeft = int64_t(reader.fileHeader.fullPackSize);
    io.continueInNextVolume = (reader.fileHeader.flags & FF_CONT_NEXT) != 0;
    io.packedCrc = 0xFFFFFFFFu;
    Bytes joined;
    size_t volume = 0;
    for (;;) {
      Bytes part(size_t(io.packedLeft));
      ASSERT_EQ(reader.Read(part.data(), part.size()), int64_t(part.size()));
      // The running CRC is kept in the io so that NextVolume's packed CRC check on each part
      // passes; the empty error log below depends on it.
      io.packedCrc = Crc32(io.packedCrc, part.data(), part.size());
      joined.insert(joined.end(), part.begin(), part.end());
      if (!io.continueInNextVolume) break;
      ASSERT_TRUE(NextVolume(reader, &io));
      // Bounding the volume index by the number of paths makes a switch that never ends fail the
      // test.
      ASSERT_LT(++volume, paths.size());
      EXPECT_EQ(std::string(reader.FileName()), paths[volume]);
      EXPECT_TRUE(reader.fileHeader.flags & FF_CONT_PREV);
    }
    EXPECT_EQ(joined, content);
    // The last part's header holds the CRC of the whole content.
    EXPECT_EQ(reader.fileHeader.fileCrc, kovpack::DataCrc(content));
    EXPECT_EQ(ui.volumeQuestions, 0);
    EXPECT_TRUE(ui.errorLines.empty());
    // Clears the log so the second naming scheme's checks see only its own output.
    ui.ClearLog();
  }
}

}  // namespace
