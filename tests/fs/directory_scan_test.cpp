// Listing the entries of one folder by a mask, and looking up one name.
#include "fs/directory_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/path_names.h"
#include "helpers/temp_folder.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// One listed entry reduced to what the cases compare; operator< orders by name alone, so List can
// sort, while == also compares both flags.
struct Listed {
  std::string name;  // the name part
  bool directory;
  bool link;
  bool operator==(const Listed&) const = default;
  bool operator<(const Listed& other) const { return name < other.name; }
};

class DirScannerTest : public ::testing::Test {
 protected:
  // Builds three top-level files (one without extension), a folder "sub" holding "deeper" and
  // "inner.txt", and "link", a folder symlink pointing outside the scanned tree.
  void SetUp() override {
    fs::create_directories(folder_ / "sub/deeper");
    Touch("readme.txt", "read me");
    Touch("NOTES.TXT", "notes");
    Touch("noext", "");
    Touch("sub/inner.txt", "inner");
    fs::create_directory_symlink(outside_.path(), folder_ / "link");
  }
  void Touch(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }

  // Drains a fresh scanner for one mask and returns its entries sorted by name, so no listing
  // order is assumed.
  std::vector<Listed> List(const std::string& mask, bool* failed = nullptr) {
    DirScanner scanner;
    scanner.SetMask(mask.c_str());
    std::vector<Listed> listed;
    ScanEntry entry;
    while (scanner.Next(&entry)) {
      std::string full = entry.name;
      // Every entry must carry the full path, starting with the scanned folder and a slash, not
      // only the name.
      EXPECT_EQ(full.rfind(folder_.path().string() + "/", 0), 0u) << "full path: " << full;
      listed.push_back({NamePart(entry.name), entry.isDirectory,
                        (entry.attributes & platform::kAttrReparsePoint) != 0});
    }
    // The error flag is read from the entry left by the final Next that returned false.
    if (failed != nullptr) *failed = entry.error;
    std::sort(listed.begin(), listed.end());
    return listed;
  }
  std::string Mask(const std::string& pattern) { return (folder_.path() / pattern).string(); }

  TempFolder folder_;
  TempFolder outside_;
};

TEST_F(DirScannerTest, MasksListOneLevelWithoutDotEntries) {
  struct Case {
    std::string pattern;
    std::vector<Listed> listed;
  };
  // The cases expect the symlink to appear as not a folder but with the reparse-point attribute,
  // and neither "." nor "..". "*.*" selects "noext" just as "*" does. "*.txt" selects "NOTES.TXT",
  // so the case of letters is ignored. A backslash in the mask separates folders, and a missing
  // folder yields nothing rather than an error.
  const Case cases[] = {
      {"*",
       {{"NOTES.TXT", false, false},
        {"link", false, true},
        {"noext", false, false},
        {"readme.txt", false, false},
        {"sub", true, false}}},
      {"*.*",
       {{"NOTES.TXT", false, false},
        {"link", false, true},
        {"noext", false, false},
        {"readme.txt", false, false},
        {"sub", true, false}}},
      {"*.txt", {{"NOTES.TXT", false, false}, {"readme.txt", false, false}}},
      {"?ub", {{"sub", true, false}}},
      {"readme.txt", {{"readme.txt", false, false}}},
      {"sub/*", {{"deeper", true, false}, {"inner.txt", false, false}}},
      {"sub\\*.txt", {{"inner.txt", false, false}}},
      {"nothing*", {}},
      {"missing-folder/*", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Starts true so that the check also proves List wrote the flag.
    bool failed = true;
    EXPECT_EQ(List(Mask(c.pattern), &failed), c.listed);
    EXPECT_FALSE(failed) << "nothing found is not a failure";
  }
}

TEST_F(DirScannerTest, EntryFields) {
  DirScanner scanner;
  scanner.SetMask(Mask("readme.txt").c_str());
  ScanEntry entry;
  ASSERT_TRUE(scanner.Next(&entry));
  // 7 is the length of "read me".
  EXPECT_EQ(entry.size, 7u);
  EXPECT_FALSE(entry.isDirectory);
  EXPECT_EQ(entry.nameW[0], 0) << "a plain ASCII path has no wide form";
  struct stat st;
  ASSERT_EQ(stat((folder_ / "readme.txt").c_str(), &st), 0);
  // The stat time in Windows file time form: seconds shifted by 11644473600 to that epoch, times
  // 10,000,000, plus nanoseconds divided by 100.
  EXPECT_EQ(entry.modifiedRaw, (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000 + uint64_t(st.st_mtim.tv_nsec) / 100);
  EXPECT_NE(entry.packedTime, 0u);
  EXPECT_FALSE(scanner.Next(&entry));
  EXPECT_FALSE(entry.error);

  // A UTF-8 name with non-ASCII bytes, which the scanner must report with a filled wide name too.
  Touch("\xc3\xa9t\xc3\xa9.txt", "summer");
  scanner.SetMask(Mask("\xc3\xa9t*").c_str());
  ASSERT_TRUE(scanner.Next(&entry));
  EXPECT_STREQ(NamePart(entry.name), "\xc3\xa9t\xc3\xa9.txt");
  EXPECT_NE(entry.nameW[0], 0) << "a path beyond ASCII has both forms";
}

TEST_F(DirScannerTest, LargeFilesReportTheirFullSize) {
  {
    std::ofstream(folder_ / "big.bin");
  }
  // A 5 GiB sparse file, so the size needs more than 32 bits without writing data; the braces
  // before this close the stream so the file exists first.
  fs::resize_file(folder_ / "big.bin", 5ull << 30);  // sparse
  ScanEntry entry;
  ASSERT_TRUE(FindSingle(Mask("big.bin").c_str(), nullptr, &entry));
  EXPECT_EQ(entry.size, 5ull << 30);
}

TEST_F(DirScannerTest, EmptyMaskAndSingleNames) {
  DirScanner scanner;
  // An empty mask ends the scan at once and is not counted as an error.
  scanner.SetMask("");
  ScanEntry entry;
  EXPECT_FALSE(scanner.Next(&entry));
  EXPECT_FALSE(entry.error);

  // FindSingle looks up one exact name; a missing name gives false without setting the error flag.
  EXPECT_TRUE(FindSingle(Mask("sub").c_str(), nullptr, &entry));
  EXPECT_TRUE(entry.isDirectory);
  EXPECT_FALSE(FindSingle(Mask("missing").c_str(), nullptr, &entry));
  EXPECT_FALSE(entry.error);
  // A wildcard is never looked up, even when a file of that name exists.
  Touch("star*", "");
  EXPECT_FALSE(FindSingle(Mask("star*").c_str(), nullptr, &entry));
  EXPECT_FALSE(FindSingle(Mask("re?dme.txt").c_str(), nullptr, &entry));
}

}  // namespace
