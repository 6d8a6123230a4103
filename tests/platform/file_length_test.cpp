#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fs/disk_file.h"
#include "helpers/temp_folder.h"
#include "platform/platform.h"

namespace {

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Setting a length cuts the file or extends it with zero bytes, and keeps what
// lies before the new end.
TEST(FileLength, CutsAndExtendsKeepingTheData) {
  TempFolder folder;
  std::string name = (folder / "file").string();
  std::ofstream(name, std::ios::binary) << "0123456789";
  platform::FileHandle file = platform::OpenExisting(name.c_str(), nullptr, true, false);
  ASSERT_NE(file, platform::kNoFile);

  // The position stays where it was (the output code relies on it to skip a seek).
  ASSERT_TRUE(platform::SeekFile(file, 2, platform::SeekOrigin::Begin));
  ASSERT_TRUE(platform::SetFileLength(file, 4));
  EXPECT_EQ(Contents(name), "0123");
  EXPECT_EQ(platform::TellFile(file), 2);
  ASSERT_TRUE(platform::SetFileLength(file, 70000));
  EXPECT_EQ(Contents(name), "0123" + std::string(70000 - 4, '\0'));
  EXPECT_EQ(platform::TellFile(file), 2);
  ASSERT_TRUE(platform::SetFileLength(file, 0));
  EXPECT_EQ(Contents(name), "");
  EXPECT_EQ(platform::TellFile(file), 2);
  EXPECT_TRUE(platform::CloseFile(file));
}

// An output file set to its final size before it is written is written from
// its start; a negative size is refused and leaves the file as it is.
TEST(FileLength, PresizedFileIsWrittenFromItsStart) {
  TempFolder folder;
  std::string name = (folder / "out").string();
  DiskFile file;
  ASSERT_TRUE(file.Create(name.c_str(), nullptr));
  file.Write("abc", 3);
  ASSERT_TRUE(file.TruncateAt(6));
  EXPECT_EQ(file.Tell(), 0);
  file.Write("xy", 2);
  EXPECT_FALSE(file.TruncateAt(-1));
  EXPECT_EQ(file.FileLength(), 6);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(Contents(name), std::string("xyc\0\0\0", 6));
}
