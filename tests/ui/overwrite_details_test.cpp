/*
 * Tests the text shown before an extracted item replaces one already on disk. FormatGroupedNumber
 * writes a 64-bit value in groups of three digits with a given separator, cut to the buffer.
 * DescribeOverwrite fills an OverwriteDetails with size and date strings: the existing side comes
 * from the file system's size and modification time, and the archived side from the size and DOS
 * timestamp passed in.
 */
#include "ui/overwrite_details.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <string>

#include "helpers/temp_folder.h"

namespace {

// The cases cover values below a thousand, separators of one and several bytes, and the largest
// 64-bit value with its 20 digits.
TEST(OverwriteDetails, NumbersGroupedWithTheLocalesSeparator) {
  struct Case {
    uint64_t value;
    const char* separator;
    const char* expected;
  };
  const Case cases[] = {
      {0, ",", "0"},
      {999, ",", "999"},
      {1000, ",", "1,000"},
      {123456, ".", "123.456"},
      {1234567, " ", "1 234 567"},
      {3000000000ull, ",", "3,000,000,000"},  // above 2^31: never negative
      {3000000000ull, ".", "3.000.000.000"},
      {5000000000ull, " ", "5 000 000 000"},  // above 2^32: never cut to its low bits
      {1234567, "\xC2\xA0", "1\xC2\xA0" "234\xC2\xA0" "567"},  // a separator of several bytes (UTF-8)
      {18446744073709551615ull, ",", "18,446,744,073,709,551,615"},
  };
  // 64 bytes hold the longest expected result, 26 characters and the terminator.
  for (const Case& c : cases) {
    char out[64];
    FormatGroupedNumber(c.value, c.separator, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.value << " with '" << c.separator << "'";
  }
  // Six bytes leave room for five characters. The cut falls at the buffer's end and not at a group
  // boundary, and the terminator is still written.
  char small[6];
  FormatGroupedNumber(1234567, ",", small, sizeof small);
  EXPECT_STREQ(small, "1,234");  // cut, and terminated
}

// In the C locale (the tests' own) sizes use "," and dates read year-month-day.
TEST(OverwriteDetails, BothFilesDescribedInTheUsersFormats) {
  TempFolder temp;
  std::string name = (temp / "existing.txt").string();
  std::ofstream(name) << std::string(1234, 'x');
  // tm_mon counts from zero, so 1 is February and the date is the leap day 2024-02-29. tm_isdst -1
  // lets mktime choose daylight saving, so the local time read back is 17:05.
  struct tm local = {};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 1;
  local.tm_mday = 29;
  local.tm_hour = 17;
  local.tm_min = 5;
  local.tm_sec = 30;
  local.tm_isdst = -1;
  // Both access and modification time are set to the same instant.
  struct utimbuf times = {mktime(&local), mktime(&local)};
  ASSERT_EQ(utime(name.c_str(), &times), 0);

  // 2023-12-31 23:59:58 in DOS form.
  uint32_t dosTime = ((2023u - 1980) << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  // The DOS seconds field holds seconds halved, so 29 stands for 58 seconds. The date strings show
  // only hours and minutes, so the expected text ends at 23:59.
  OverwriteDetails details;
  DescribeOverwrite({name.c_str(), 3000000000ull, dosTime, false}, &details);
  EXPECT_STREQ(details.existingSize, "1,234 bytes");
  EXPECT_STREQ(details.existingDate, "modified on 2024-02-29 17:05");
  EXPECT_STREQ(details.archivedSize, "3,000,000,000 bytes");
  EXPECT_STREQ(details.archivedDate, "modified on 2023-12-31 23:59");

  // A folder in the way has no size; an archived folder (size 0) neither.
  std::string folder = (temp / "folder").string();
  mkdir(folder.c_str(), 0755);
  // A folder on disk still gets its modification date, only without a size.
  DescribeOverwrite({folder.c_str(), 0, dosTime, true}, &details);
  EXPECT_STREQ(details.existingSize, "");
  EXPECT_NE(std::string(details.existingDate).find("modified on "), std::string::npos);
  EXPECT_STREQ(details.archivedSize, "");
  // An archived folder with a non-zero size does get a size line.
  DescribeOverwrite({folder.c_str(), 10, dosTime, true}, &details);
  EXPECT_STREQ(details.archivedSize, "10 bytes");

  // Nothing found: nothing shown.
  std::string missing = (temp / "missing").string();
  // Even with an archived size of 10, the archived size text stays empty when the path does not
  // exist.
  DescribeOverwrite({missing.c_str(), 10, dosTime, false}, &details);
  EXPECT_STREQ(details.existingDate, "");
  EXPECT_STREQ(details.archivedSize, "");
}

}  // namespace
