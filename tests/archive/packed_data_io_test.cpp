// PackedDataIo: packed bytes in from memory or from an archive (across
// volumes), decoded bytes out to memory or a file, with their checksums.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/packed_data_io.h"
#include "errors/error_state.h"
#include "fs/disk_file.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "kovpack/archive_writer.h"
#include "support/crc32.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs Crc32 from the all-ones seed with no final inversion, which is the form the io's running
// unpackedCrc takes, so the two compare directly.
uint32_t CrcOf(const Bytes& bytes) { return Crc32(0xFFFFFFFF, bytes.data(), bytes.size()); }

Bytes Pattern(size_t size) {
  Bytes bytes(size);
  // The i >> 8 term moves the sequence along every 256 bytes: byte 0 is 0, but byte 256 is (7936 +
  // 1) & 0xFF = 1, so a block copied to the wrong multiple of 256 would not match.
  for (size_t i = 0; i < size; i++) bytes[i] = uint8_t(i * 31 + (i >> 8));
  return bytes;
}

// Memory output stores a write only when all of it fits in the space left, and a later, smaller
// write can still land. Traced here: 10 bytes of room, 4 stored (6 left), 7 more do not fit and
// are skipped, 3 stored at offset 4, so the last 3 bytes keep their 0xEE fill.
TEST(PackedDataIo, MemoryOutputDropsWritesThatDoNotFit) {
  PackedDataIo io;
  // The 0xEE fill marks the bytes no write reached.
  Bytes out(10, 0xEE);
  io.UnpackToMemory(out.data(), out.size());
  const Bytes a = {1, 2, 3, 4}, b = {5, 6, 7, 8, 9, 10, 11}, c = {12, 13, 14};
  io.WriteUnpacked(a.data(), a.size());
  io.WriteUnpacked(b.data(), b.size());  // 7 bytes with 6 left: dropped whole
  io.WriteUnpacked(c.data(), c.size());
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 12, 13, 14, 0xEE, 0xEE, 0xEE}));
  // Every byte is counted and checked, stored or not.
  EXPECT_EQ(io.unpackedBytesWritten, 14u);
  // The expected CRC covers all 14 bytes in write order, including the dropped b.
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.end());
  EXPECT_EQ(io.unpackedCrc, CrcOf(all));
}

// The running CRC follows the data whether or not test mode is on; only the file's size shows the
// difference, 0 in test mode. A second io then checks that skipUnpackedCrc still copies the bytes
// but leaves the CRC at its seed.
TEST(PackedDataIo, FileOutputTestModeAndSkippedCrc) {
  TempFolder folder;
  std::string name = (folder / "out.bin").string();
  Bytes data = Pattern(5000);
  for (bool testMode : {false, true}) {
    SCOPED_TRACE(testMode);
    DiskFile file;
    // The second pass creates the same path again, and its expected size of 0 relies on Create
    // starting the file empty.
    ASSERT_TRUE(file.Create(name.c_str(), nullptr));
    PackedDataIo io;
    // No archive for input, and the disk file for output.
    io.AttachFiles(nullptr, &file);
    io.testMode = testMode;
    // Two writes of unequal size check that the CRC chains across calls to equal the CRC of all
    // 5000 bytes.
    io.WriteUnpacked(data.data(), 3000);
    io.WriteUnpacked(data.data() + 3000, 2000);
    EXPECT_EQ(io.unpackedCrc, CrcOf(data));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(std::filesystem::file_size(name), testMode ? 0u : data.size());
  }
  PackedDataIo io;
  Bytes sink(100);
  io.UnpackToMemory(sink.data(), sink.size());
  io.skipUnpackedCrc = true;
  io.WriteUnpacked(data.data(), 100);
  // 0xFFFFFFFF is the seed that CrcOf also starts from, so an unchanged value means no byte was
  // added to the CRC.
  EXPECT_EQ(io.unpackedCrc, 0xFFFFFFFFu);
  EXPECT_TRUE(std::equal(sink.begin(), sink.end(), data.begin()));
}

// An archive of one file whose packed data is split over several volumes.
class SplitArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
  }

  // Stores the data as one uncompressed entry, so the packed bytes ReadPacked returns can be
  // compared with the data itself. A volumeSize of 0 is used where one volume is wanted. The names
  // returned are those the sink created, and callers open element 0.
  std::vector<std::string> Write(const Bytes& data, uint64_t volumeSize) {
    kovpack::ArchiveOptions options;
    options.volumeSize = volumeSize;
    kovpack::FileSink sink((folder / "data.part1.kov").string(), true);
    kovpack::ArchiveWriter writer(options, sink);
    kovpack::EntryInfo entry;
    entry.name = u"data.bin";
    writer.AddFile(entry, kovpack::StoredData(data));
    writer.Finish();
    return sink.Names();
  }

  // Opens the first volume at the file's data, set up as extraction does.
  void OpenAtData(ArchiveReader& reader, PackedDataIo& io, const std::string& first) {
    ASSERT_TRUE(reader.OpenArchive(first.c_str(), nullptr));
    ASSERT_GT(reader.FindBlock(FILE_BLOCK), 0);
    // The packed CRC starts at the seed, and packedLeft is the header's pack size: with volumes,
    // the size of this volume's part only.
    io.packedCrc = 0xFFFFFFFF;
    io.packedBytesRead = 0;
    io.packedLeft = int64_t(reader.fileHeader.fullPackSize);
    io.continueInNextVolume = (reader.fileHeader.flags & FF_CONT_NEXT) != 0;
    io.nextVolumeMissing = false;
    // The reader is the input and there is no output file.
    io.AttachFiles(&reader, nullptr);
  }

  RecordingUiHost ui;
  TempFolder folder;
};

// With packedLeft at 1000, a first request for 600 gets 600 and a second for 3496 is cut to the
// 400 left. After that, reads give 0 while the reader is open and -1 once it is closed, so a
// failed read is told apart from data that has run out.
TEST_F(SplitArchive, ReadsStopAtThePackedSizeWithoutVolumes) {
  Bytes data = Pattern(1000);
  std::vector<std::string> names = Write(data, 0);
  ArchiveReader reader;
  PackedDataIo io;
  OpenAtData(reader, io, names[0]);
  Bytes buffer(4096);
  EXPECT_EQ(io.ReadPacked(buffer.data(), 600), 600);
  EXPECT_EQ(io.ReadPacked(buffer.data() + 600, 4096 - 600), 400);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
  EXPECT_EQ(io.ReadPacked(buffer.data(), 16), 0);
  EXPECT_EQ(io.packedBytesRead, 1000u);
  EXPECT_EQ(io.packedCrc, 0xFFFFFFFFu) << "no packed CRC unless the data continues";
  reader.Close();
  EXPECT_EQ(io.ReadPacked(buffer.data(), 16), -1);
}

// 5000 bytes in volumes of 2048 make at least three volumes, and a single 8192-byte request
// returns all 5000, so ReadPacked switches volumes by itself within one call.
TEST_F(SplitArchive, OneRequestCrossesEveryVolume) {
  Bytes data = Pattern(5000);
  std::vector<std::string> names = Write(data, 2048);
  ASSERT_GE(names.size(), 3u);
  ArchiveReader reader;
  PackedDataIo io;
  OpenAtData(reader, io, names[0]);
  ASSERT_TRUE(io.continueInNextVolume);
  Bytes buffer(8192);
  EXPECT_EQ(io.ReadPacked(buffer.data(), buffer.size()), 5000);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
  EXPECT_FALSE(io.nextVolumeMissing);
  EXPECT_FALSE(io.continueInNextVolume);
  EXPECT_TRUE(ui.errorLines.empty()) << "every volume's packed CRC matched";
  // The counters restart in each volume: they cover only the last part now.
  EXPECT_EQ(io.packedBytesRead, uint64_t(reader.fileHeader.fullPackSize));
}

// With the second volume deleted, one large request ends in -1 rather than a short count, and the
// io records that the next volume is missing.
TEST_F(SplitArchive, AMissingVolumeEndsTheInput) {
  Bytes data = Pattern(5000);
  std::vector<std::string> names = Write(data, 2048);
  std::filesystem::remove(names[1]);
  ArchiveReader reader;
  PackedDataIo io;
  OpenAtData(reader, io, names[0]);
  Bytes buffer(8192);
  EXPECT_EQ(io.ReadPacked(buffer.data(), buffer.size()), -1);
  EXPECT_TRUE(io.nextVolumeMissing);
}

}  // namespace
