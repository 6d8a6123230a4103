/*
 * Checks CheckArchive against installers built with ArchiveWriter: 4000 bytes before the archive,
 * then a solid archive holding a comment, a stored file, a stream, two LZ-packed files, a folder
 * and a block of unknown type. One test compares what is reported for each block with what was
 * written. The other damages single bytes with the damage helpers and expects only the hit block
 * to fail. Each check writes the bytes to setup.exe in a temporary folder and collects the blocks
 * from the callback in the order they arrive.
 */
#include "kovpack/archive_check.h"

#include <gtest/gtest.h>

#include <fstream>

#include "feedback/cancel_state.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "kovpack/archive_writer.h"
#include "kovpack/damage.h"
#include "kovpack/lz_encoder.h"

namespace kovpack {
namespace {

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes data(size);
  // The value depends on the position modulo 251, the seed and the 512-byte run (i >> 9), so files
  // with different seeds differ and the data is not a short repeat.
  for (size_t i = 0; i < size; i++) data[i] = uint8_t((i % 251) * seed + (i >> 9));
  return data;
}

EntryInfo Entry(std::u16string name) {
  EntryInfo entry;
  entry.name = std::move(name);
  // This fixed time comes back from the checker as "2022-02-03 04:05:06".
  entry.times.mtime = {2022, 2, 3, 4, 5, 6, 0};
  return entry;
}

class ArchiveCheck : public ::testing::Test {
 protected:
  // Process state is reset before each test so nothing from an earlier test carries over.
  void SetUp() override { ResetProcessState(); }

  std::string Save(const Bytes& bytes) {
    // Every call writes the same setup.exe, so each check reads only the bytes it was just given.
    std::string path = (dir.path() / "setup.exe").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  std::vector<CheckedBlock> Check(const Bytes& archive, CheckSummary* summary) {
    std::vector<CheckedBlock> blocks;
    *summary = CheckArchive(Save(archive), {true, {}}, [&](const CheckedBlock& b) { blocks.push_back(b); });
    return blocks;
  }

  RecordingUiHost ui;
  TempFolder dir;
};

// An installer with every kind of block; the sample the damage cases start from.
Bytes SampleInstaller(std::vector<BlockRecord>* layout = nullptr) {
  ArchiveOptions options;
  // These 4000 bytes are why the checker reports archiveStart as 4000.
  options.prefix = Pattern(4000, 3);
  options.solid = true;
  MemorySink sink;
  ArchiveWriter writer(options, sink);
  // A 6-byte comment, reported below with size 6.
  writer.AddComment(Bytes{'T', 0, '=', 0, 0xE9, 0}, true);
  writer.AddFile(Entry(u"bin\\tool.exe"), StoredData(Pattern(3000, 5)));
  writer.AddStream(u":zone", StoredData(Pattern(10, 1)));
  LzEncoder encoder(LzEncoder::kFastest);
  for (int i = 0; i < 2; i++) {
    Bytes data = Pattern(20000, uint8_t(7 + i));
    PackedData packed;
    // The second file's encoding goes on from the first (i > 0), matching packed.solid, so the two
    // form one solid run.
    packed.bytes = encoder.EncodeFile(data.data(), data.size(), i > 0);
    // The method stored here comes back as blocks[3].method.
    packed.method = 0x31;
    packed.unpSize = data.size();
    packed.crc = DataCrc(data);
    packed.solid = i > 0;
    writer.AddFile(Entry(i == 0 ? u"doc\\caf\u00e9.txt" : u"doc\\more.txt"), packed);
  }
  writer.AddDirectory(Entry(u"doc"));
  // Type 0x78 is not a known block type: the checker lists it as "block type 0x78", with size 0,
  // and does not test it.
  writer.AddRawBlock({0x78, 0, 5, {}}, Bytes(5, 0));
  writer.Finish();
  // The layout lets the damage cases find each block's offset and sizes.
  if (layout) *layout = writer.Layout();
  return sink.volumes[0];
}

TEST_F(ArchiveCheck, ListsAndTestsEveryBlock) {
  CheckSummary summary;
  std::vector<CheckedBlock> blocks = Check(SampleInstaller(), &summary);
  EXPECT_TRUE(summary.opened);
  EXPECT_EQ(summary.archiveStart, 4000u);
  EXPECT_TRUE(summary.solid);
  EXPECT_EQ(summary.failures, 0);
  EXPECT_EQ(summary.exitCode, 0);

  using Kind = CheckedBlock::Kind;
  struct Expected {
    Kind kind;
    std::string name;
    uint64_t size;
    bool tested;
  };
  // Same order as written. Names come back in UTF-8, so é is C3 A9. The folder is listed with size
  // 0 and not tested.
  const Expected expected[] = {
      {Kind::Comment, "CMT", 6, true},           {Kind::File, "bin\\tool.exe", 3000, true},
      {Kind::Stream, "STM", 10, true},           {Kind::File, "doc\\caf\xC3\xA9.txt", 20000, true},
      {Kind::File, "doc\\more.txt", 20000, true}, {Kind::Folder, "doc", 0, false},
      {Kind::Other, "block type 0x78", 0, false},
  };
  ASSERT_EQ(blocks.size(), std::size(expected));
  for (size_t i = 0; i < blocks.size(); i++) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(blocks[i].kind, expected[i].kind);
    EXPECT_EQ(blocks[i].name, expected[i].name);
    EXPECT_EQ(blocks[i].size, expected[i].size);
    EXPECT_EQ(blocks[i].tested, expected[i].tested);
    EXPECT_TRUE(blocks[i].ok);
  }
  EXPECT_EQ(blocks[1].modified, "2022-02-03 04:05:06");
  EXPECT_EQ(blocks[2].streamName, ":zone");
  EXPECT_EQ(blocks[1].streamName, "");
  EXPECT_EQ(blocks[3].method, 0x31);
}

TEST_F(ArchiveCheck, FindsDamage) {
  std::vector<BlockRecord> layout;
  const Bytes good = SampleInstaller(&layout);
  auto blockNamed = [&](size_t index) { return layout.at(index); };  // 0 main, 1 comment, 2 tool.exe, 3 stream, 4/5 LZ files

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<std::string> failed;
  };
  // Each case damages one block and names the only blocks expected to fail. Hitting the first
  // solid file leaves the second one reported as ok.
  const Case cases[] = {
      {"a stored byte", [&](Bytes& b) { damage::ChangeDataByte(b, blockNamed(2), 1234); }, {"bin\\tool.exe"}},
      {"a packed byte of the first solid file",
       [&](Bytes& b) { damage::ChangeDataByte(b, blockNamed(4), blockNamed(4).dataSize / 2); },
       {"doc\\caf\xC3\xA9.txt"}},
      {"a wrong data CRC", [&](Bytes& b) { damage::SetFileCrc(b, blockNamed(3), 1); }, {"STM"}},
      {"a header byte", [&](Bytes& b) { damage::ChangeHeaderByte(b, blockNamed(5), 8, 0x01); }, {"doc\\more.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an undamaged copy, so the damage from one case never reaches the next.
    Bytes bytes = good;
    c.damage(bytes);
    CheckSummary summary;
    std::vector<std::string> failed;
    for (const CheckedBlock& block : Check(bytes, &summary)) {
      if (block.ok) continue;
      failed.push_back(block.name);
      EXPECT_FALSE(block.problem.empty());
    }
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(summary.failures, int(c.failed.size()));
  }

  CheckSummary summary;
  // Pattern bytes without an archive: the checker cannot open it and returns a non-zero exit code.
  Check(Pattern(3000, 1), &summary);
  EXPECT_FALSE(summary.opened);
  EXPECT_NE(summary.exitCode, 0);
}

}  // namespace
}  // namespace kovpack
