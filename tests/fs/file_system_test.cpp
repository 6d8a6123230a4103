#include "fs/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fs/time_stamp.h"
#include "helpers/temp_folder.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  TempFolder folder;
  CurrentFolderGuard current{folder.path()};
};

TEST_F(FileSystemTest, CreatePathDirsMakesEveryFolderAlongThePath) {
  // With the file-name flag the last component is a file and is not made.
  EXPECT_TRUE(CreatePathDirs("dir1\\dir2\\file.txt", nullptr, true));
  EXPECT_TRUE(fs::is_directory("dir1/dir2"));
  EXPECT_FALSE(fs::exists("dir1/dir2/file.txt"));

  // Without it a trailing separator adds nothing; folders that exist make it false.
  EXPECT_FALSE(CreatePathDirs("dir1\\dir2\\", nullptr, false));
  EXPECT_EQ(fs::directory_iterator("dir1/dir2"), fs::directory_iterator());

  // Without the flag and without a trailing separator the whole path is a folder.
  EXPECT_TRUE(CreatePathDirs("a\\b\\c", nullptr, false));
  EXPECT_TRUE(fs::is_directory("a/b/c"));

  // The wide path drives the walk when it is given.
  EXPECT_TRUE(CreatePathDirs("ignored", u"w\u00e9\\x\\f", true));
  EXPECT_TRUE(fs::is_directory("w\u00e9/x"));
}

TEST_F(FileSystemTest, MakeDirectoryTellsExistingFromMissingParent) {
  EXPECT_EQ(MakeDirectory("new", nullptr, 0), MKDIR_CREATED);
  EXPECT_EQ(MakeDirectory("new", nullptr, 0), MKDIR_FAILED);
  EXPECT_EQ(MakeDirectory("missing\\child", nullptr, 0), MKDIR_BAD_PATH);
  EXPECT_TRUE(IsDirectoryAttr(GetAttributesByName("new", nullptr)));
}

TEST_F(FileSystemTest, BackslashesAreFolderSeparatorsOnThisSystem) {
  ASSERT_EQ(MakeDirectory("sub", nullptr, 0), MKDIR_CREATED);
  std::ofstream("sub/file") << "x";
  EXPECT_TRUE(FileExists("sub\\file", nullptr));
  EXPECT_TRUE(FileExists(nullptr, u"sub\\file"));
  EXPECT_TRUE(DeleteByName("sub\\file", nullptr));
  EXPECT_FALSE(fs::exists("sub/file"));
  EXPECT_FALSE(FileExists("sub\\file", nullptr));
  EXPECT_EQ(GetAttributesByName("sub\\file", nullptr), platform::kInvalidAttributes);
  EXPECT_FALSE(IsDirectoryAttr(platform::kInvalidAttributes));
}

TEST_F(FileSystemTest, ReadOnlyAttributeOfFilesButNotOfFolders) {
  std::ofstream("file") << "x";
  ASSERT_TRUE(SetAttributesByName("file", nullptr, platform::kAttrReadOnly | 0x20));  // read-only, archive bit
  EXPECT_EQ(GetAttributesByName("file", nullptr) & platform::kAttrReadOnly, platform::kAttrReadOnly);
  EXPECT_TRUE(ClearAttributes("file", nullptr));
  EXPECT_EQ(GetAttributesByName("file", nullptr) & platform::kAttrReadOnly, 0u);

  // A read-only folder still takes new files, as on Windows.
  ASSERT_EQ(MakeDirectory("ro", nullptr, platform::kAttrReadOnly | platform::kAttrDirectory), MKDIR_CREATED);
  std::ofstream("ro/inside") << "x";
  EXPECT_TRUE(fs::exists("ro/inside"));
}

TEST_F(FileSystemTest, SetDirectoryTimesAppliesOnlyTheTimesThatAreSet) {
  ASSERT_EQ(MakeDirectory("d", nullptr, 0), MKDIR_CREATED);
  struct stat before;
  ASSERT_EQ(stat("d", &before), 0);

  TimeStamp modified;
  modified.FromPackedDate((uint32_t(2010 - 1980) << 25) | (3u << 21) | (14u << 16) | (15u << 11) | (9u << 5) | 13u);
  modified.remainder = 1234567;
  TimeStamp unset;
  SetDirectoryTimes("d", &modified, nullptr, &unset);

  struct stat after;
  ASSERT_EQ(stat("d", &after), 0);
  TimeStamp read;
  read.FromFileTime((uint64_t(after.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + after.st_mtim.tv_nsec / 100);
  EXPECT_TRUE(read.Equals(modified));
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);  // the unset access time stays
}

TEST_F(FileSystemTest, FullPathOfARelativeName) {
  char full[1024];
  FullPathOf("x\\y", full);
  EXPECT_EQ(fs::path(full), fs::current_path() / "x/y");
}

}  // namespace
