// Installers made from a folder by the packer, run as a parent process would run
// them: `zendor-sfx -s1 -d<destination>`. Checks the installed tree, its bytes,
// times and attributes, and the exit code.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/damage.h"
#include "kovpack/packer.h"

namespace fs = std::filesystem;
using Tree = std::vector<std::pair<std::string, std::string>>;

namespace {

// Modification time in 100 ns units, as the archive keeps it.
int64_t ModificationTicks(const fs::path& path) {
  // Returns -1 when stat fails, so a missing file never matches an expected tick count.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  // For example, tv_sec 1 and tv_nsec 250 give 10000000 + 2 = 10000002; any part below 100 ns is
  // dropped.
  return int64_t(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100;
}

void SetModificationTicks(const fs::path& path, int64_t ticks) {
  // UTIME_OMIT in the first slot leaves the access time as it is; only the modification time is
  // set. For 15737654321234567 ticks this gives 1573765432 s and 1234567 * 100 ns.
  struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ticks / 10000000), long(ticks % 10000000) * 100}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class InstallTest : public ::testing::Test {
 protected:
  // A skip in SetUp also skips the test body, so every test in this fixture is skipped together.
  void SetUp() override {
    if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
  }

  // Packs `source` into an installer (module + archive) and runs it silently
  // into `destination`; returns the exit code.
  int PackAndInstall(const fs::path& source, const test_installer::ArchiveDamage& damage = nullptr) {
    // Stored data keeps the file bytes unchanged in the archive, and the false passed below packs
    // one stream per file. The damage callback, if any, is handed on to PackFolder.
    kovpack::StoredEncoder stored;
    return Install(test_installer::PackFolder(source, stored, false, damage));
  }

  int Install(const kovpack::Bytes& installer) {
    // output gathers the installer's text; tests search it for messages and print it when an
    // expectation fails.
    return test_installer::InstallSilently(folder / "setup", installer, destination, &output);
  }

  TempFolder folder;
  fs::path source = folder / "source";
  // Neither "target dir" nor "sub" exists beforehand, so each install must create both levels.
  fs::path destination = folder / "target dir" / "sub";  // created with its parent
  std::string output;
};

TEST_F(InstallTest, SilentInstallRestoresTreeBytesTimesAndAttributes) {
  fs::create_directories(source / "docs" / "empty");
  fs::create_directories(source / "bin");
  std::ofstream(source / "docs" / "readme.txt") << "Read me first.\n";
  std::ofstream(source / "bin" / "tool") << std::string(300000, 't');
  std::ofstream(source / "\xC3\xA9t\xC3\xA9.txt") << "summer";
  std::ofstream(source / "empty.bin");
  const int64_t fileTicks = 15737654321234567;  // 2019-11-13, with a sub-second part
  const int64_t folderTicks = 15000000000000000;
  SetModificationTicks(source / "docs" / "readme.txt", fileTicks);
  SetModificationTicks(source / "docs", folderTicks);
  // Removing every write bit makes tool read-only, which the install must carry over, while
  // readme.txt stays writable.
  fs::permissions(source / "bin" / "tool", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  EXPECT_EQ(PackAndInstall(source), 0) << output;
  EXPECT_EQ(test_installer::ReadTree(destination), test_installer::ReadTree(source));
  EXPECT_EQ(ModificationTicks(destination / "docs" / "readme.txt"), fileTicks);
  EXPECT_EQ(ModificationTicks(destination / "docs"), folderTicks);
  EXPECT_EQ(fs::status(destination / "bin" / "tool").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(fs::status(destination / "docs" / "readme.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(output.find("Extracting docs/readme.txt"), std::string::npos) << output;  // "/" on Linux
}

TEST_F(InstallTest, ArchiveOfFoldersOnly) {
  fs::create_directories(source / "a" / "b");
  fs::create_directories(source / "c");
  EXPECT_EQ(PackAndInstall(source), 0) << output;
  EXPECT_EQ(test_installer::ReadTree(destination), (Tree{{"a/", ""}, {"a/b/", ""}, {"c/", ""}}));
}

TEST_F(InstallTest, CrcMismatchEndsWithCode3AndNoFile) {
  fs::create_directories(source);
  std::ofstream(source / "good.txt") << "good";
  std::ofstream(source / "bad.txt") << std::string(100000, 'b');
  // The callback finds bad.txt's block in the writer's layout and changes a byte 50000 bytes into
  // its data, half way through its 100000 bytes, so its CRC no longer matches.
  int code = PackAndInstall(source, [](kovpack::Bytes& bytes, const kovpack::ArchiveWriter& writer) {
    for (const kovpack::BlockRecord& block : writer.Layout())
      if (block.name == "bad.txt") kovpack::damage::ChangeDataByte(bytes, block, 50000);
  });
  // Exit code 3 is the CRC failure. bad.txt must be absent while good.txt, which was unharmed, is
  // still installed.
  EXPECT_EQ(code, 3) << output;
  EXPECT_EQ(test_installer::ReadTree(destination), (Tree{{"good.txt", "good"}}));
  EXPECT_NE(output.find("CRC failed in bad.txt"), std::string::npos) << output;
}

TEST_F(InstallTest, ModuleWithoutArchiveWarns) {
  // The bare module has no archive to extract. The destination is still created and left empty,
  // and the exit code is 1.
  EXPECT_EQ(Install(test_installer::ModuleBytes()), 1) << output;
  EXPECT_TRUE(fs::is_directory(destination));
  EXPECT_TRUE(fs::is_empty(destination));
}

TEST_F(InstallTest, HostileNamesStayInsideTheDestination) {
  kovpack::ArchiveOptions options;
  // Prefixing the module bytes makes MakeArchive's output a runnable installer without going
  // through PackFolder.
  options.prefix = test_installer::ModuleBytes();
  kovpack::Bytes installer = test_installer::MakeArchive(
      {{"..\\..\\..\\up.txt", "1"}, {"/root/abs.txt", "2"}, {"C:\\drive.txt", "3"}, {"\\\\host\\share\\unc.txt", "4"}},
      options);
  EXPECT_EQ(Install(installer), 0) << output;
  // Drive, UNC host/share and ".." parts are dropped, and the absolute /root becomes the relative
  // root/.
  EXPECT_EQ(test_installer::ReadTree(destination),
            (Tree{{"drive.txt", "3"}, {"root/", ""}, {"root/abs.txt", "2"}, {"unc.txt", "4"}, {"up.txt", "1"}}));
  // Reading from the parent shows that nothing landed beside sub, so up.txt did not climb out of
  // the destination.
  EXPECT_EQ(test_installer::ReadTree(folder / "target dir"), (Tree{{"sub/", ""},
                                                                    {"sub/drive.txt", "3"},
                                                                    {"sub/root/", ""},
                                                                    {"sub/root/abs.txt", "2"},
                                                                    {"sub/unc.txt", "4"},
                                                                    {"sub/up.txt", "1"}}));
}

TEST_F(InstallTest, DestinationThatCannotBeCreated) {
  fs::create_directories(folder / "target dir");
  // A regular file sits where the destination folder must be created, so creating it fails and the
  // installer ends with 1 and reports the folder as not accessible.
  std::ofstream(folder / "target dir" / "sub") << "a file in the way";
  EXPECT_EQ(Install(test_installer::MakeArchive({{"f.txt", "x"}}, {test_installer::ModuleBytes()})), 1) << output;
  EXPECT_NE(output.find("folder is not accessible"), std::string::npos) << output;
}

}  // namespace
