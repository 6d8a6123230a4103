/*
 * Table tests for the path name helpers. SafeRelativePath and SafeRelativePathW strip drives,
 * shares, leading separators and ".." climbs, each returning a position inside its input or
 * writing in place. The narrow and wide results differ in a few cases. Other tests cover name,
 * extension, folder and root extraction, name validity and sanitizing, version suffixes and slash
 * conversion. Wide and Narrow convert one char per code unit, which is enough because every case
 * is ASCII.
 */
#include "fs/path_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::u16string Wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

struct SafePathCase {
  const char* archived;
  const char* narrow;  // what SafeRelativePath keeps
  const char* wide;    // what SafeRelativePathW keeps
};

// Archived names that try to leave the destination folder, and what stays of them.
const SafePathCase kSafePathCases[] = {
    {"dir\\file.txt", "dir\\file.txt", "dir\\file.txt"},
    {"C:\\a\\b", "a\\b", "a\\b"},
    {"c:a\\b", "a\\b", "a\\b"},
    {"C:\\x\\..\\..\\y", "y", "y"},
    {"\\\\server\\share\\a", "a", "a"},
    {"\\\\server\\share\\..\\..\\a", "a", "a"},
    {"//server/share/a", "server/share/a", "server/share/a"},
    {"C:\\\\server\\share\\a", "server\\share\\a", "a"},  // the wide form also drops a share after a drive
    {"\\root\\file", "root\\file", "root\\file"},
    {"/etc/passwd", "etc/passwd", "etc/passwd"},
    {"../../etc", "etc", "etc"},
    {"a/../../b", "b", "b"},
    {"a\\..\\..\\b\\c", "b\\c", "b\\c"},
    {"a/..\\../b", "b", "b"},  // mixed separators
    {"..\\.profile", ".profile", ".profile"},
    {".\\.\\x", "x", "x"},
    {"...", "...", "..."},
    {"..", "", ".."},
    {"a\\..", "a\\..", "a\\.."},
    {"C:..\\x", "x", "x"},
    {"a:b:c", "c", "c"},
    {"\\\\?\\C:\\x", "x", "x"},
    {"", "", ""},
};

TEST(SafeRelativePath, ArchivedNamesCannotLeaveTheDestination) {
  for (const SafePathCase& c : kSafePathCases) {
    SCOPED_TRACE(c.archived);
    EXPECT_STREQ(SafeRelativePath(c.archived), c.narrow);
    std::u16string wide = Wide(c.archived);
    EXPECT_EQ(Narrow(SafeRelativePathW(wide.c_str())), c.wide);

    // The copy lands in a destination that may be the path itself.
    char copy[1024];
    std::strcpy(copy, c.archived);
    // Source and destination are the same buffer, so the cut must work when the copy overlaps the
    // input.
    SafeRelativePath(copy, copy);
    EXPECT_STREQ(copy, c.narrow);
    SafeRelativePathW(wide.data(), wide.data());
    EXPECT_EQ(Narrow(wide.c_str()), c.wide);
  }
}

TEST(SafeRelativePath, ReturnsAPositionInsideThePath) {
  const char* path = "C:\\a\\b";
  // The result points 3 characters into the argument, just past "C:\\", so it lives only as long
  // as the input.
  EXPECT_EQ(SafeRelativePath(path), path + 3);
}

TEST(NamePart, FindsTheNameAfterSeparatorsAndDrives) {
  struct {
    const char* path;
    const char* name;
  } cases[] = {{"a\\b\\c.txt", "c.txt"}, {"a/b", "b"}, {"C:", ""}, {"C:name", "name"}, {"\\", ""}, {"x", "x"}, {"", ""}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(NamePart(c.path), c.name);
    std::u16string wide = Wide(c.path);
    EXPECT_EQ(Narrow(NamePartW(wide.c_str())), c.name);
  }
}

TEST(PathNames, ExtensionsDirectoriesAndRoots) {
  EXPECT_STREQ(ExtensionOf("a.b.c"), ".c");
  // No extension when the last dot lies in a folder component; HasExtension takes the extension
  // without its dot and ignores case.
  EXPECT_EQ(ExtensionOf("dir.x\\name"), nullptr);
  EXPECT_TRUE(HasExtension("SETUP.KOV", "kov"));
  EXPECT_FALSE(HasExtension("setup", "kov"));

  char buffer[1024];
  DirectoryPart("a\\b\\c", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "a\\b\\");
  // With size 3 the result "a\\b\\" is cut to 2 characters plus the terminator.
  DirectoryPart("a\\b\\c", buffer, 3);
  EXPECT_STREQ(buffer, "a\\");

  struct {
    const char* path;
    const char* stripped;
  } strip[] = {{"a\\b\\c", "a\\b"}, {"C:\\x", "C:\\"}, {"C:\\d\\x", "C:\\d"}, {"x", ""}, {"\\x", "\\"}};
  for (auto& c : strip) {
    std::strcpy(buffer, c.path);
    StripName(buffer);
    EXPECT_STREQ(buffer, c.stripped) << c.path;
  }

  PathRoot("d:\\x\\y", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "d:\\");
  PathRoot("\\\\server\\share\\dir\\f", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "\\\\server\\share\\");
  PathRoot("\\\\server\\share", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "\\\\server\\share");
  // A share root needs both server and share; a server alone, like a relative path, has no root.
  PathRoot("\\\\server", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  PathRoot("relative\\x", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");

  EXPECT_TRUE(IsDriveLetterPath("i:\\"));
  // Only a letter counts as a drive.
  EXPECT_FALSE(IsDriveLetterPath("1:\\"));
  EXPECT_TRUE(HasWildcards("a*", nullptr));
  EXPECT_FALSE(HasWildcards("a*", u"plain"));  // the wide name decides when it is given
}

TEST(ValidNames, RejectsWhatWindowsCannotCreateAndSanitizes) {
  struct {
    const char* name;
    bool valid;
    const char* sanitized;
  } cases[] = {
      {"plain.txt", true, "plain.txt"},
      {"C:name", true, "C:name"},
      {"ab:c", false, "ab_c"},
      {"x:y", true, "x:y"},  // a colon at index 1 is a drive separator
      {"dir \\x", false, "dir_\\x"},
      {"what?", false, "what_"},
      {"a<b>:c", false, "a_b__c"},
      {"pipe|star*quote\"", false, "pipe_star_quote_"},
      {"tab\there", false, "tab_here"},
      {"", false, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidName(c.name), c.valid);
    char buffer[64];
    std::strcpy(buffer, c.name);
    SanitizeName(buffer);
    EXPECT_STREQ(buffer, c.sanitized);
    // Every non-empty sanitized name must pass the validity check; an empty name stays empty and
    // invalid.
    if (buffer[0] != 0) EXPECT_TRUE(IsValidName(buffer));
  }
}

TEST(VersionSuffix, ReadsAndCutsTheNumberAfterTheLastSemicolon) {
  char name[32] = "file.txt;12";
  EXPECT_EQ(VersionSuffix(name, nullptr, false), 12u);
  EXPECT_STREQ(name, "file.txt;12");
  // The third argument cuts the ";12" off the name; without it the name is left unchanged.
  EXPECT_EQ(VersionSuffix(name, nullptr, true), 12u);
  EXPECT_STREQ(name, "file.txt");

  char noNumber[32] = "file;x";
  EXPECT_EQ(VersionSuffix(noNumber, nullptr, false), 0u);

  // The wide number counts only when the narrow name gave none.
  char narrow[32] = "a;x";
  char16_t wide[32] = u"a;7";
  // Both buffers lose their suffix when the number came from the wide name.
  EXPECT_EQ(VersionSuffix(narrow, wide, true), 7u);
  EXPECT_STREQ(narrow, "a");
  EXPECT_EQ(Narrow(wide), "a");
}

TEST(ToBackslashes, TurnsEverySlash) {
  char path[] = "a/b\\c/";
  // A trailing slash is converted too.
  ToBackslashes(path);
  EXPECT_STREQ(path, "a\\b\\c\\");
}

}  // namespace
