// The Linux output layer against links planted in the destination, with the
// kernel's openat2 lookup and with the lookup one component at a time: nothing
// is reached through a link, a link in place of a name is itself replaced or
// removed, and the access test file is never opened through one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <string>

#include "helpers/temp_folder.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OutputFiles : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    platform::UseComponentLookup(GetParam());
    fs::create_directories(root);
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "victim") << "precious";
    fs::create_directory_symlink(outside, root / "up");
    fs::create_symlink(outside / "victim", root / "file");
    fs::create_symlink(outside / "nothing yet", root / "dangling");
    fs::create_directories(root / "real");
    fs::create_directory_symlink(outside / "folder", root / "real" / "deeper");
    guard = std::make_unique<CurrentFolderGuard>(root);
    handle = platform::OpenOutputRoot();
    ASSERT_NE(handle, platform::kNoOutputRoot);
  }
  void TearDown() override {
    platform::CloseOutputRoot(handle);
    guard.reset();
    platform::UseComponentLookup(false);
    EXPECT_EQ(ReadText(outside / "victim"), "precious");
    EXPECT_FALSE(fs::exists(outside / "nothing yet"));
    EXPECT_TRUE(fs::is_empty(outside / "folder"));
  }

  TempFolder folder;
  fs::path root = folder / "dest";
  fs::path outside = folder / "outside";
  std::unique_ptr<CurrentFolderGuard> guard;
  platform::OutputRoot handle = platform::kNoOutputRoot;
};

TEST_P(OutputFiles, NothingIsReachedThroughALink) {
  for (const char* name : {"up\\new.txt", "up\\victim", "real\\deeper\\new.txt", "..\\escaped.txt",
                           "real\\..\\..\\escaped.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::CreateNewOutput(handle, name, nullptr), platform::kNoFile);
    EXPECT_EQ(platform::GetOutputAttributes(handle, name, nullptr), platform::kInvalidAttributes);
    EXPECT_NE(platform::MakeOutputDirectory(handle, name, nullptr), platform::MakeDirResult::Created);
    EXPECT_FALSE(platform::SetOutputAttributes(handle, name, nullptr, platform::kAttrReadOnly));
    uint64_t time = 0;
    EXPECT_FALSE(platform::SetOutputFolderTimes(handle, name, nullptr, nullptr, nullptr, &time));
    EXPECT_FALSE(platform::RemoveOutput(handle, name, nullptr));
  }
  EXPECT_FALSE(fs::exists(folder / "escaped.txt"));
  // A link in place of a folder is not a folder to create in.
  EXPECT_EQ(platform::CreateNewOutput(handle, "real\\deeper", nullptr), platform::kNoFile);
}

TEST_P(OutputFiles, ALinkInPlaceOfANameIsAnExistingFileThatIsReplaced) {
  uint32_t attributes = platform::GetOutputAttributes(handle, "file", nullptr);
  EXPECT_NE(attributes & platform::kAttrReparsePoint, 0u);
  EXPECT_FALSE(platform::SetOutputAttributes(handle, "file", nullptr, platform::kAttrReadOnly));
  EXPECT_EQ(platform::CreateNewOutput(handle, "file", nullptr), platform::kNoFile);
  EXPECT_EQ(platform::CreateNewOutput(handle, "dangling", nullptr), platform::kNoFile);

  platform::FileHandle temporary = platform::CreateNewOutput(handle, "real\\__kov_1", nullptr);
  ASSERT_NE(temporary, platform::kNoFile);
  ASSERT_EQ(write(int(temporary), "new", 3), 3);
  fs::create_symlink(outside / "victim", root / "real" / "target");
  EXPECT_TRUE(platform::PlaceOutput(temporary, handle, "real\\__kov_1", nullptr, "real\\target", nullptr, nullptr,
                                    nullptr, nullptr, platform::kAttrReadOnly));
  platform::CloseFile(temporary);
  EXPECT_FALSE(fs::is_symlink(root / "real" / "target"));
  EXPECT_EQ(ReadText(root / "real" / "target"), "new");
  EXPECT_EQ(fs::status(root / "real" / "target").permissions() & fs::perms::owner_write, fs::perms::none);

  EXPECT_TRUE(platform::RemoveOutput(handle, "file", nullptr));
  EXPECT_FALSE(fs::is_symlink(root / "file"));
  EXPECT_FALSE(platform::RemoveOutput(handle, "real", nullptr));  // never a folder
}

// The access test file: created exclusively, never through a link, so a link
// planted under its name is refused rather than followed.
TEST_P(OutputFiles, AccessTestFileIsNeverOpenedThroughALink) {
  EXPECT_FALSE(platform::CreateAndRemoveNewFile("file"));
  EXPECT_EQ(platform::LastError(), platform::kErrorAlreadyExists);
  EXPECT_FALSE(platform::CreateAndRemoveNewFile("dangling"));
  EXPECT_TRUE(platform::CreateAndRemoveNewFile("free name"));
  EXPECT_FALSE(fs::exists(root / "free name"));
}

INSTANTIATE_TEST_SUITE_P(Lookup, OutputFiles, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OneComponentAtATime" : "Openat2";
                         });

}  // namespace
