// Extraction runs over archives made by the packer's writer, in this process:
// what lands on disk, with which times and attributes, and what is reported.
#include "extract/extraction_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "errors/error_state.h"
#include "feedback/cancel_state.h"
#include "feedback/messages.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/damage.h"
#include "kovpack/mixed_encoder.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using test_installer::Entry;
using test_installer::FileInfo;
using test_installer::Stored;
using Tree = std::vector<std::pair<std::string, std::string>>;

namespace {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

uint64_t ModificationFileTime(const fs::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return kUnixEpochAsFileTime + uint64_t(st.st_mtim.tv_sec) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
}

bool IsReadOnly(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    fs::create_directory(destination);
  }

  // Writes the archive and extracts it into `destination`; returns the exit code.
  int Extract(const kovpack::Bytes& archive, const std::string& fileName = "setup.bin") {
    fs::path path = folder / fileName;
    test_installer::WriteFile(path, archive);
    CurrentFolderGuard current(destination);
    RunExtraction(path.c_str());
    return CurrentExitCode();
  }

  Tree Extracted() const { return test_installer::ReadTree(destination); }

  TempFolder folder;
  fs::path destination = folder / "dest";
  RecordingUiHost ui;
};

TEST_F(ExtractionTest, StoredTreeWithTimesAndAttributes) {
  // 2019-11-12 13:14:15.6789012 UTC and a second time for the folder.
  const uint64_t fileTime = 132180692556789012ull;
  const uint64_t folderTime = 131000000000000000ull;
  Entry readme{"docs\\readme.txt", "read me\n"};
  readme.times.mtime = kovpack::EntryTime::FromFileTime(fileTime);
  readme.times.atime = kovpack::EntryTime::FromFileTime(fileTime + 10000000);
  Entry docs{"docs", "", true};
  docs.times.mtime = kovpack::EntryTime::FromFileTime(folderTime);
  Entry tool{"bin\\tool", std::string(200000, 'x'), false, kovpack::kAttrReadOnly | test_installer::kArchiveBit};
  Entry packedName{"\xC3\xBCn\xC3\xAF\\c\xC3\xB6" "d\xC3\xA9.txt", "packed"};  // ünï\födé.txt
  Entry utf8Name{"\xE2\x82\xAC.txt", "utf8"};                                  // €.txt
  utf8Name.nameForm = kovpack::NameForm::Utf8;

  kovpack::Bytes archive =
      test_installer::MakeArchive({readme, docs, tool, {"empty.bin", ""}, packedName, utf8Name, {"bin", "", true}});
  ASSERT_EQ(Extract(archive), EXIT_OK);

  EXPECT_EQ(Extracted(), (Tree{{"bin/", ""},
                               {"bin/tool", tool.data},
                               {"docs/", ""},
                               {"docs/readme.txt", "read me\n"},
                               {"empty.bin", ""},
                               {"\xC3\xBCn\xC3\xAF/", ""},
                               {"\xC3\xBCn\xC3\xAF/c\xC3\xB6" "d\xC3\xA9.txt", "packed"},
                               {"\xE2\x82\xAC.txt", "utf8"}}));
  EXPECT_EQ(ModificationFileTime(destination / "docs/readme.txt"), fileTime);
  EXPECT_EQ(ModificationFileTime(destination / "docs"), folderTime);
  EXPECT_TRUE(IsReadOnly(destination / "bin/tool"));
  EXPECT_FALSE(IsReadOnly(destination / "docs/readme.txt"));
  EXPECT_TRUE(ui.errorLines.empty());
  EXPECT_EQ(ui.lines.front(), "Extracting docs/readme.txt");  // the log shows the system's separator
}

TEST_F(ExtractionTest, ArchiveOfFoldersOnly) {
  // A folder whose parent has no entry of its own is created with it.
  ASSERT_EQ(Extract(test_installer::MakeArchive({{"a\\b\\c", "", true}, {"empty", "", true}})), EXIT_OK);
  EXPECT_EQ(Extracted(), (Tree{{"a/", ""}, {"a/b/", ""}, {"a/b/c/", ""}, {"empty/", ""}}));
}

TEST_F(ExtractionTest, CrcMismatchIsReportedAndLeavesNoFile) {
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer({}, sink);
  writer.AddFile(FileInfo("a.txt"), Stored("first"));
  writer.AddFile(FileInfo("b.txt"), Stored(std::string(100000, 'b')));
  writer.AddFile(FileInfo("c.txt"), Stored("third"));
  writer.Finish();
  kovpack::damage::SetFileCrc(sink.volumes[0], writer.Layout()[2], 0x12345678);

  EXPECT_EQ(Extract(sink.volumes[0]), EXIT_CRC);
  EXPECT_EQ(Extracted(), (Tree{{"a.txt", "first"}, {"c.txt", "third"}}));
  EXPECT_EQ(ui.errorLines, std::vector<std::string>{"CRC failed in b.txt"});
}

// Whatever is cut off or changed, the module does not crash, and every file it
// leaves is complete and correct. (A damaged name is still extracted, under that
// name, so files are recognised by their contents, which all differ.)
TEST_F(ExtractionTest, DamagedArchivesNeverLeavePartialFiles) {
  std::vector<Entry> entries = {{"one.txt", std::string(3000, '1')}, {"dir", "", true},
                                {"dir\\two.txt", std::string(7000, '2')}, {"three.txt", "3"}};
  kovpack::Bytes archive = test_installer::MakeArchive(entries);
  auto expect = [&](const std::string& what) {
    for (const auto& [name, bytes] : Extracted()) {
      if (name.back() == '/') continue;
      bool whole = std::any_of(entries.begin(), entries.end(),
                               [&](const Entry& e) { return !e.directory && e.data == bytes; });
      EXPECT_TRUE(whole) << what << ": " << name << " holds " << bytes.size() << " bytes that no entry has";
    }
  };
  for (size_t cut = 0; cut < archive.size(); cut += 97) {
    fs::remove_all(destination);
    fs::create_directory(destination);
    Extract(kovpack::Bytes(archive.begin(), archive.begin() + cut));
    expect("cut at " + std::to_string(cut));
  }
  for (size_t at = 7; at < archive.size(); at += 211) {
    fs::remove_all(destination);
    fs::create_directory(destination);
    kovpack::Bytes changed = archive;
    changed[at] ^= 0x5A;
    Extract(changed);
    expect("byte " + std::to_string(at) + " changed");
  }
}

// Archived names that reach out of the destination stay inside it, in every
// form a name can be stored in.
TEST_F(ExtractionTest, ArchivedNamesNeverLeaveTheDestination) {
  struct Case {
    const char* archived;
    const char* extractedAs;  // relative to the destination; empty: nothing is created
  };
  const Case cases[] = {
      {"..\\..\\evil1.txt", "evil1.txt"},
      {"C:\\evil2.txt", "evil2.txt"},
      {"\\\\server\\share\\evil3.txt", "evil3.txt"},
      {"/abs/evil4.txt", "abs/evil4.txt"},
      {"a/../../evil5.txt", "evil5.txt"},
      {"sub\\..\\..\\evil6.txt", "evil6.txt"},
      {"x:..\\evil7.txt", "evil7.txt"},
      {"\\\\?\\C:\\evil8.txt", "evil8.txt"},
      {"mixed/..\\../evil9.txt", "evil9.txt"},
      {"back\\slash.txt", "back/slash.txt"},
  };
  for (kovpack::NameForm form : {kovpack::NameForm::NarrowOnly, kovpack::NameForm::Utf8, kovpack::NameForm::Packed}) {
    SCOPED_TRACE(int(form));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.archived);
      fs::remove_all(destination);
      fs::create_directory(destination);
      Entry entry{c.archived, "payload"};
      entry.nameForm = form;
      // ".." alone, as a folder, must not touch the destination's parent either.
      Entry parent{"..", "", true, kovpack::kAttrReadOnly};
      parent.nameForm = form;
      Extract(test_installer::MakeArchive({entry, parent}));
      EXPECT_TRUE(fs::exists(destination / c.extractedAs));
      // Only the destination and the archive sit in the test's folder.
      Tree outside;
      for (const auto& item : fs::directory_iterator(folder.path())) outside.emplace_back(item.path().filename(), "");
      std::sort(outside.begin(), outside.end());
      EXPECT_EQ(outside, (Tree{{"dest", ""}, {"setup.bin", ""}}));
      EXPECT_FALSE(IsReadOnly(folder.path()));
    }
  }
}

TEST_F(ExtractionTest, EntriesThatAreNotExtracted) {
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer({}, sink);
  kovpack::PackedData unknown = Stored("lz data");
  unknown.method = 0x33;
  unknown.unpVer = 20;
  writer.AddFile(FileInfo("old-method.bin"), unknown);
  kovpack::PackedData storedOld = Stored("stored by an old version");
  storedOld.unpVer = 20;
  writer.AddFile(FileInfo("old-stored.txt"), storedOld);
  kovpack::EntryInfo versioned = FileInfo("versioned.txt;2");
  versioned.extraFlags = kovpack::FF_VERSION;
  writer.AddFile(versioned, Stored("v2"));
  kovpack::EntryInfo label = FileInfo("LABEL");
  label.attributes = kovpack::kAttrVolumeLabel;
  writer.AddFile(label, Stored(""));
  kovpack::EntryInfo reserved = FileInfo("__kov_settings");
  writer.AddFile(reserved, Stored("hidden"));
  kovpack::PackedData longer = Stored("abcdefgh");
  longer.unpSize = 3;
  longer.crc = kovpack::DataCrc(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("abc"), 3));
  writer.AddFile(FileInfo("cut.txt"), longer);
  writer.Finish();

  EXPECT_EQ(Extract(sink.volumes[0]), EXIT_WARNING);
  EXPECT_EQ(Extracted(), (Tree{{"cut.txt", "abc"}, {"old-stored.txt", "stored by an old version"}}));
  EXPECT_EQ(ui.errorLines, std::vector<std::string>{"Unknown method in old-method.bin"});
}

TEST_F(ExtractionTest, NothingAfterAnAuthenticityBlockIsExtracted) {
  for (bool serviceBlock : {true, false}) {
    SCOPED_TRACE(serviceBlock ? "AV service block" : "signature block");
    fs::remove_all(destination);
    fs::create_directory(destination);
    kovpack::MemorySink sink;
    kovpack::ArchiveWriter writer({}, sink);
    writer.AddFile(FileInfo("before.txt"), Stored("kept"));
    if (serviceBlock) {
      kovpack::ServiceInfo av;
      av.name = "AV";
      writer.AddService(av, Stored("signature"));
    } else {
      kovpack::RawBlockHeader sign;
      sign.type = kovpack::SIGN_BLOCK;
      writer.AddRawBlock(sign, {});
    }
    writer.AddFile(FileInfo("after.txt"), Stored("never"));
    writer.Finish();
    EXPECT_EQ(Extract(sink.volumes[0]), EXIT_OK);
    EXPECT_EQ(Extracted(), (Tree{{"before.txt", "kept"}}));
  }
}

TEST_F(ExtractionTest, ArchivesThatCannotBeRead) {
  // A file without an archive: nothing is extracted, a warning without a message.
  EXPECT_EQ(Extract(kovpack::Bytes(1000, 'M')), EXIT_WARNING);
  EXPECT_EQ(Extract(kovpack::Bytes(1000, 'M'), "plain.KOV"), EXIT_WARNING);
  EXPECT_TRUE(ui.errorLines.empty());

  CurrentFolderGuard current(destination);
  std::string missing = (folder / "missing.bin").string();
  RunExtraction(missing.c_str());
  EXPECT_EQ(CurrentExitCode(), EXIT_OPEN);
  EXPECT_EQ(ui.errorLines, std::vector<std::string>{"Cannot open " + missing});

  // Each run starts afresh.
  EXPECT_EQ(Extract(test_installer::MakeArchive({{"f", "x"}})), EXIT_OK);
}

// Entries split over volumes come out whole; when a later volume is missing the
// entry it holds a part of is not left behind.
TEST_F(ExtractionTest, VolumeSets) {
  std::string big(150000, 0);
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 31 / 7);
  kovpack::ArchiveOptions options;
  options.volumeSize = 60000;
  std::string first = (folder / "setup.part1.exe").string();
  std::vector<std::string> names;
  {
    kovpack::FileSink sink(first, true);
    kovpack::ArchiveWriter writer(options, sink);
    writer.AddFile(FileInfo("small.txt"), Stored("small"));
    writer.AddFile(FileInfo("big.bin"), Stored(big));
    writer.AddFile(FileInfo("last.txt"), Stored("last"));
    writer.Finish();
    names = sink.Names();
  }
  ASSERT_GE(names.size(), 3u);

  {
    CurrentFolderGuard current(destination);
    RunExtraction(first.c_str());
  }
  EXPECT_EQ(CurrentExitCode(), EXIT_OK);
  EXPECT_EQ(Extracted(), (Tree{{"big.bin", big}, {"last.txt", "last"}, {"small.txt", "small"}}));
  EXPECT_TRUE(ui.errorLines.empty());

  fs::remove_all(destination);
  fs::create_directory(destination);
  fs::remove(folder / names[2]);
  {
    CurrentFolderGuard current(destination);
    RunExtraction(first.c_str());
  }
  EXPECT_EQ(CurrentExitCode(), EXIT_CRC);
  EXPECT_EQ(Extracted(), (Tree{{"small.txt", "small"}}));
  EXPECT_EQ(ui.errorLines, (std::vector<std::string>{"The required volume is absent", "CRC failed in big.bin"}));
}

TEST_F(ExtractionTest, ExistingFilesAndTheOverwriteAnswer) {
  auto prepare = [&] {
    fs::remove_all(destination);
    fs::create_directories(destination / "sub");
    std::ofstream(destination / "sub/old.txt") << "existing";
    fs::permissions(destination / "sub/old.txt", fs::perms::all, fs::perm_options::remove);
    fs::permissions(destination / "sub/old.txt", fs::perms::owner_read, fs::perm_options::add);
    std::ofstream(destination / "blocker") << "a file where a folder goes";
  };
  kovpack::Bytes archive = test_installer::MakeArchive({{"sub\\old.txt", "new"}, {"blocker", "", true}});

  // The default until the questions exist: replace, read-only files too.
  prepare();
  EXPECT_EQ(Extract(archive), EXIT_OK);
  EXPECT_EQ(Extracted(), (Tree{{"blocker/", ""}, {"sub/", ""}, {"sub/old.txt", "new"}}));

  // Declined: the file stays, and a run that created nothing warns, silently.
  ui.overwriteAnswer = 'N';
  prepare();
  EXPECT_EQ(Extract(test_installer::MakeArchive({{"sub\\old.txt", "new"}})), EXIT_WARNING);
  EXPECT_EQ(Extracted(), (Tree{{"blocker", "a file where a folder goes"}, {"sub/", ""}, {"sub/old.txt", "existing"}}));
  EXPECT_TRUE(ui.errorLines.empty());

  ui.overwriteAnswer = 'R';  // a name without a folder keeps the entry's folder
  ui.renameTo = "renamed.txt";
  prepare();
  fs::remove(destination / "blocker");
  EXPECT_EQ(Extract(archive), EXIT_OK);
  EXPECT_EQ(Extracted(),
            (Tree{{"blocker/", ""}, {"sub/", ""}, {"sub/old.txt", "existing"}, {"sub/renamed.txt", "new"}}));
}

// The user's cancel during a long file ends the process with 255 and removes the
// unfinished output; files finished before it stay.
TEST_F(ExtractionTest, CancelDuringAFileRemovesTheUnfinishedOutput) {
  fs::path archive = folder / "setup.bin";
  test_installer::WriteFile(archive, test_installer::MakeArchive({{"first.txt", "done"},
                                                                   {"big.bin", std::string(4 << 20, 'b')}}));
  // Cancel is pressed once the big file's data is being copied. The front end
  // gets control only every kPumpIntervalMs: the copy is slowed down at each
  // progress report, so that the pump after it is due.
  class CancellingUi : public RecordingUiHost {
   public:
    bool CopyingBigFile() const { return !lines.empty() && lines.back() == "Extracting big.bin"; }
    void SetProgressPercent(int percent) override {
      if (CopyingBigFile()) platform::SleepMilliseconds(kPumpIntervalMs + 5);
    }
    void PumpMessages() override {
      if (CopyingBigFile() && ++pumps == 2) SetCancelState(CancelState::Requested);
    }
    int pumps = 0;
  };
  EXPECT_EXIT(
      {
        CancellingUi cancelling;
        CurrentFolderGuard current(destination);
        RunExtraction(archive.c_str());
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(Extracted(), (Tree{{"first.txt", "done"}}));
}

// In a solid archive an entry that is not written is still decoded, so that the
// entries after it come out right: the LZ window and tables, or the PPM model
// and its escape byte, continue into them.
TEST_F(ExtractionTest, SolidEntryNotWrittenIsStillDecoded) {
  std::string first(50000, 0), second(50000, 0);
  for (size_t i = 0; i < first.size(); i++) first[i] = char("solid stream text "[i % 18] + i / 5000);
  for (size_t i = 0; i < second.size(); i++) second[i] = first[(i * 7) % first.size()];
  struct Case {
    const char* name;
    kovpack::CoderChoice coder;
  };
  const Case cases[] = {{"lz", kovpack::CoderChoice::Lz}, {"ppm", kovpack::CoderChoice::Ppm}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kovpack::MixedEncoder encoder(c.coder);
    fs::remove_all(destination);
    fs::create_directory(destination);
    ui.lines.clear();
    kovpack::ArchiveOptions options;
    options.solid = true;
    kovpack::MemorySink sink;
    kovpack::ArchiveWriter writer(options, sink);
    for (const auto& [name, text] : {std::pair{"first.txt", &first}, std::pair{"second.txt", &second}}) {
      bool continueSolid = name[0] == 's';
      kovpack::PackedData packed = Stored(*text);
      packed.bytes = encoder.EncodeFile(std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()),
                                        continueSolid);
      packed.method = encoder.Method();
      packed.solid = continueSolid;
      writer.AddFile(FileInfo(name), packed);
    }
    writer.Finish();
    EXPECT_EQ(encoder.ppmFiles(), c.coder == kovpack::CoderChoice::Ppm ? 2u : 0u);

    ui.overwriteAnswer = 'N';
    std::ofstream(destination / "first.txt") << "kept";
    EXPECT_EQ(Extract(sink.volumes[0]), EXIT_OK);
    EXPECT_EQ(Extracted(), (Tree{{"first.txt", "kept"}, {"second.txt", second}}));
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"Extracting first.txt", "Extracting second.txt"}));
  }
}

}  // namespace
