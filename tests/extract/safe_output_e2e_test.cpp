// Hostile destinations and archives, and unlucky runs, against the Linux
// module run as a process: links planted in the destination, replacements that
// fail, limits and signals, names that do not fit, downloads cut short. In each
// case nothing outside the destination changes and no file that was there
// before the run is harmed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/block_encoding.h"
#include "kovpack/damage.h"
#include "kovpack/entry_name.h"
#include "kovpack/filtered_lz_encoder.h"
#include "helpers/filter_samples.h"

namespace fs = std::filesystem;
using Tree = std::vector<std::pair<std::string, std::string>>;
using test_installer::Entry;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int64_t ModificationSeconds(const fs::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? int64_t(st.st_mtim.tv_sec) : -1;
}

// The temporary outputs left in a folder (none after any run).
std::vector<std::string> TemporaryOutputs(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    std::string name = item.path().filename().string();
    if (name.rfind("__kov_", 0) == 0) names.push_back(item.path().string());
  }
  return names;
}

// Whether a temporary output in the folder holds written data (it is presized
// without any, so the module has been through its first cancel check).
bool TemporaryOutputIsBeingWritten(const fs::path& folder) {
  for (const std::string& name : TemporaryOutputs(folder)) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && st.st_blocks > 0) return true;
  }
  return false;
}

class SafeOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
    fs::create_directories(destination);
    fs::create_directories(outside);
  }
  void TearDown() override { EXPECT_EQ(TemporaryOutputs(folder.path()), std::vector<std::string>{}); }

  // Existing files are replaced (the script says so), as the cases need.
  kovpack::Bytes Installer(const std::vector<Entry>& entries, const test_installer::ArchiveDamage& damage = nullptr) {
    return test_installer::MakeArchive(entries, {test_installer::ModuleBytes()}, damage, kReplaceExisting);
  }
  static constexpr const char* kReplaceExisting = "Overwrite=1\r\n";
  int Install(const kovpack::Bytes& installer) {
    return test_installer::InstallSilently(folder / "setup", installer, destination, &output);
  }

  TempFolder folder;
  fs::path destination = folder / "dest";
  fs::path outside = folder / "outside";
  std::string output;
};

// Links planted in the destination lead nowhere: a link in the way of a folder
// makes the names below it uncreatable, and a link in place of a file or folder
// is itself replaced, never what it leads to.
TEST_F(SafeOutputTest, LinksInTheDestinationAreNeverFollowed) {
  std::ofstream(outside / "victim") << "precious";
  fs::permissions(outside / "victim", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(outside / "folder");
  struct timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (outside / "folder").c_str(), old, 0), 0);
  fs::create_directory_symlink(outside, destination / "a");
  fs::create_symlink(outside / "victim", destination / "file");
  fs::create_directory_symlink(outside / "folder", destination / "d");

  Entry folderEntry{"d", "", true};
  folderEntry.times.mtime = {2019, 3, 4, 5, 6, 7, 0};
  EXPECT_EQ(Install(Installer({{"a\\file", "through the link"}, {"file", "replaces the link"}, folderEntry})), 9)
      << output;
  EXPECT_NE(output.find("Cannot create a\\file"), std::string::npos) << output;

  EXPECT_EQ(test_installer::ReadTree(outside), (Tree{{"folder/", ""}, {"victim", "precious"}}));
  EXPECT_EQ(fs::status(outside / "victim").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ModificationSeconds(outside / "folder"), 1000000000);
  EXPECT_TRUE(fs::is_symlink(destination / "a"));
  EXPECT_FALSE(fs::is_symlink(destination / "file"));
  EXPECT_EQ(ReadText(destination / "file"), "replaces the link");
  EXPECT_FALSE(fs::is_symlink(destination / "d"));
  EXPECT_TRUE(fs::is_directory(destination / "d"));
}

// An existing file whose replacement fails (damaged data, a read-only folder)
// keeps its bytes and its mode; the other files still go in.
TEST_F(SafeOutputTest, FailedReplacementKeepsTheFileThatWasThere) {
  std::ofstream(destination / "config.ini") << "edited by the user";
  std::ofstream(destination / "other.txt") << "old";
  kovpack::Bytes installer = Installer(
      {{"config.ini", std::string(100000, 'c')}, {"other.txt", "new"}},
      [](kovpack::Bytes& bytes, const kovpack::ArchiveWriter& writer) {
        for (const kovpack::BlockRecord& block : writer.Layout())
          if (block.name == "config.ini") kovpack::damage::ChangeDataByte(bytes, block, 70000);
      });
  EXPECT_EQ(Install(installer), 3) << output;
  EXPECT_EQ(test_installer::ReadTree(destination), (Tree{{"config.ini", "edited by the user"}, {"other.txt", "new"}}));
}

// A file-size limit (a full disk behaves the same) is a write error: exit 5,
// nothing partial, the earlier file intact. Without the limit the same
// installer replaces it.
TEST_F(SafeOutputTest, FileSizeLimitIsAWriteErrorAndHarmsNothing) {
  std::ofstream(destination / "big.bin") << "the earlier version";
  kovpack::Bytes installer = Installer({{"small.txt", "fits"}, {"big.bin", std::string(2 << 20, 'b')}});
  test_installer::WriteFile(folder / "setup", installer);
  // 1024 blocks of 512 bytes: the installer itself is read, never written.
  std::string command = "-c 'ulimit -f 1024 && exec \"" + (folder / "setup").string() + "\" -s1 \"-d" +
                        destination.string() + "\"'";
  EXPECT_EQ(test_installer::RunProgram("/bin/sh", command, &output), 5) << output;
  EXPECT_EQ(test_installer::ReadTree(destination), (Tree{{"big.bin", "the earlier version"}, {"small.txt", "fits"}}));

  EXPECT_EQ(Install(installer), 0) << output;
  EXPECT_EQ(ReadText(destination / "big.bin").size(), size_t(2 << 20));
}

// SIGTERM (and SIGHUP) in the middle of a file is the Cancel button: exit 255
// and no partial file, neither under the target's name nor a temporary one.
TEST_F(SafeOutputTest, TerminationMidFileCancels) {
  std::ofstream(destination / "big.bin") << "the earlier version";
  test_installer::WriteFile(folder / "setup", Installer({{"big.bin", std::string(32 << 20, 'b')}}));
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    bool caughtMidFile = false;
    for (int attempt = 0; attempt < 5 && !caughtMidFile; attempt++) {
      fflush(stdout);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        freopen("/dev/null", "r", stdin);
        freopen((folder / "log").c_str(), "w", stdout);
        dup2(1, 2);
        std::string d = "-d" + destination.string();
        execl((folder / "setup").c_str(), "setup", "-s1", d.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      // Stopped while a temporary output exists, the module is mid-file.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!TemporaryOutputIsBeingWritten(destination) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      kill(child, SIGSTOP);
      caughtMidFile = !TemporaryOutputs(destination).empty();
      // A cancel is acted on only once the work has run for 100 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(child, signal);
      kill(child, SIGCONT);
      int status = 0;
      waitpid(child, &status, 0);
      if (caughtMidFile) {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 255);
      }
      if (caughtMidFile) {
        EXPECT_TRUE(test_installer::ReadTree(destination) == (Tree{{"big.bin", "the earlier version"}}))
            << ReadText(folder / "log");
      }
      else std::ofstream(destination / "big.bin") << "the earlier version";
    }
    EXPECT_TRUE(caughtMidFile) << "the extraction was never seen mid-file";
  }
}

}  // namespace

namespace {

// A name longer than the name buffers is never created under a shorter one:
// it is reported and skipped (exit 9), the entries around it go in. The
// writer refuses such names, so the block is encoded here: a narrow name
// over 1023 bytes, and a short narrow name whose packed Unicode form runs
// over 1023 units.
TEST_F(SafeOutputTest, NameThatDoesNotFitIsSkipped) {
  std::string folders;
  for (int i = 0; i < 9; i++) folders += std::string(120, char('a' + i)) + "\\";
  std::string longName = folders + "tail_is_cut_off.exe";
  ASSERT_GT(longName.size(), 1023u);
  kovpack::Bytes narrowField(longName.begin(), longName.end());
  kovpack::Bytes packedField = {'x', 0};
  kovpack::Bytes packed = kovpack::EncodePackedName("x", kovpack::Utf8ToUtf16(longName));
  packedField.insert(packedField.end(), packed.begin(), packed.end());
  for (const kovpack::Bytes& field : {narrowField, packedField}) {
    SCOPED_TRACE(field.size());
    fs::remove_all(destination);
    kovpack::FileHeader header;
    header.flags = field == packedField ? kovpack::FF_UNICODE : 0;
    header.fileAttr = test_installer::kArchiveBit;
    header.name = field;
    kovpack::Bytes block = kovpack::EncodeFileHeader(header);  // an empty file: no data, CRC 0
    EXPECT_EQ(Install(Installer({{"before.txt", "1"}, {"after.txt", "2"}},
                                [&block](kovpack::Bytes& bytes, const kovpack::ArchiveWriter& writer) {
                                  for (const kovpack::BlockRecord& b : writer.Layout())
                                    if (b.name == "after.txt") kovpack::damage::InsertAt(bytes, b.offset, block);
                                })),
              9)
        << output;
    EXPECT_NE(output.find("Cannot create "), std::string::npos) << output;
    EXPECT_EQ(test_installer::ReadTree(destination), (Tree{{"after.txt", "2"}, {"before.txt", "1"}}));
  }
}

// An installer cut inside a file header (a download that stopped early) ends
// as an unexpected end of the archive with exit 3, whose summary asks for a
// fresh copy; nothing is made of the missing bytes.
TEST_F(SafeOutputTest, InstallerCutInsideAFileHeader) {
  for (uint64_t intoHeader : {1, 3, 7, 20, 33}) {
    SCOPED_TRACE(intoHeader);
    fs::remove_all(destination);
    kovpack::Bytes installer = Installer({{"first.txt", "complete"}, {"second name.txt", "cut"}},
                                         [intoHeader](kovpack::Bytes& bytes, const kovpack::ArchiveWriter& writer) {
                                           for (const kovpack::BlockRecord& block : writer.Layout())
                                             if (block.name == "second name.txt")
                                               kovpack::damage::CutAt(bytes, block.offset + intoHeader);
                                         });
    EXPECT_EQ(Install(installer), 3) << output;
    EXPECT_NE(output.find("Unexpected end of archive"), std::string::npos) << output;
    EXPECT_EQ(output.find("Cannot create"), std::string::npos) << output;
    EXPECT_EQ(output.find("header is corrupt"), std::string::npos) << output;
    EXPECT_EQ(test_installer::ReadTree(destination), (Tree{{"first.txt", "complete"}}));
  }
}

}  // namespace

namespace {

// A small entry of filtered blocks that declares 1 byte writes at most that
// byte: the rest is damaged data (exit 3, no file), even with the CRC of all
// the blocks' output, which a writer of whole filter outputs would have passed.
TEST_F(SafeOutputTest, FilterOutputBeyondTheDeclaredSizeIsDamage) {
  std::vector<uint8_t> data = filter_samples::Code(0x40000, 3);
  std::vector<kovpack::FilterCandidate> filters;
  for (size_t start = 0; start < data.size(); start += 0x8000) filters.push_back({kovpack::FilterType::E8E9, start, 0x8000});
  kovpack::FilteredLzEncoder encoder(1);
  kovpack::PackedData packed;
  packed.bytes = encoder.EncodeFileWith(data, false, filters);
  packed.method = encoder.Method();
  packed.unpSize = 1;
  packed.crc = kovpack::DataCrc(data);
  ASSERT_LT(packed.bytes.size(), data.size() / 4);

  kovpack::ArchiveOptions options;
  options.prefix = test_installer::ModuleBytes();
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer(options, sink);
  std::string script = kReplaceExisting;
  writer.AddComment(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(script.data()), script.size()), false);
  kovpack::EntryInfo info;
  info.name = u"one byte.bin";
  writer.AddFile(info, std::move(packed));
  writer.AddFile(kovpack::EntryInfo{.name = u"next.txt"}, kovpack::StoredData(std::vector<uint8_t>{'o', 'k'}));
  writer.Finish();
  EXPECT_EQ(Install(sink.volumes.at(0)), 3) << output;
  EXPECT_NE(output.find("CRC failed in one byte.bin"), std::string::npos) << output;
  EXPECT_EQ(test_installer::ReadTree(destination), (Tree{{"next.txt", "ok"}}));
}

}  // namespace

namespace {

// Control sequences in a name reach the terminal escaped: the log shows the
// name, but no escape byte, and the file keeps its real name.
TEST_F(SafeOutputTest, NamesReachTheTerminalEscaped) {
  const std::string name = "title\x1b]0;owned\x07" "and\x1b[2Jclear.txt";
  EXPECT_EQ(Install(Installer({{name, "x"}})), 0) << output;
  EXPECT_EQ(output.find('\x1b'), std::string::npos);
  EXPECT_NE(output.find("Extracting title\\x1B]0;owned\\x07and\\x1B[2Jclear.txt"), std::string::npos) << output;
  EXPECT_EQ(test_installer::ReadTree(destination), (Tree{{name, "x"}}));
}

}  // namespace
