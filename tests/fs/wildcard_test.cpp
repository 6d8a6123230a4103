/*
 * WildMatch matches one name against a glob, ignoring case, with dot rules: "*.*" matches names
 * without a dot, and "*." matches only names with no extension. MaskMatch applies a mask to an
 * archived path. A bare folder name selects that folder and everything under it. A wildcard file
 * mask also matches in subfolders, while an exact path matches only itself. "*" skips any
 * component starting with "__kov_" in any case. The last test checks that MatchesAllFilesMask
 * agrees with MaskMatch("*") on separator, wildcard and near-miss names.
 */
#include "fs/wildcard.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST(WildMatch, GlobsWithTheDotRules) {
  const MatchCase cases[] = {
      {"*.*", "a.b", true},      {"*.*", "noext", true},    {"*.", "noext", true},
      {"*.", "trailing.", true}, {"*.", "a.b", false},      {"*.txt", "a.b.txt", true},
      {"*.txt", "A.TXT", true},  {"*.txt", "readme", false}, {"*.t?t", "a.txt", true},
      {"abc.*", "abc", true},    {"abc.", "abc", true},     {"?", "", false},
      {"a*", "a", true},         {"a*c", "abxc", true},     {"a*c", "abx", false},
      {"*", "", true},           {"x?z", "XYZ", true},      {"*b", "", false},
  };
  for (const MatchCase& c : cases) EXPECT_EQ(WildMatch(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
}

TEST(MaskMatch, FoldersWildcardsAndReservedNames) {
  const MatchCase cases[] = {
      {"dir1", "dir1\\x.txt", true},
      {"dir1", "dir1", true},
      {"dir1", "dir10\\x.txt", false},
      {"dir1\\*.txt", "dir1\\a.txt", true},
      {"dir1\\*.txt", "dir1\\sub\\b.txt", true},
      {"dir1\\*.txt", "dir2\\a.txt", false},
      {"dir1\\a.txt", "dir1\\a.txt", true},
      {"dir1\\a.txt", "dir1\\b.txt", false},
      {"dir1\\a.txt", "dir1\\sub\\a.txt", false},
      {"*", "any\\name.bin", true},
      {"*", "__kov_x", false},
      {"*", "dir\\__KOV_settings", false},
      {"*", "__ko_x", true},
  };
  for (const MatchCase& c : cases) EXPECT_EQ(MaskMatch(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
}

// The module's shortcut for the mask "*" must select exactly what the mask does.
TEST(MatchesAllFilesMask, SelectsWhatTheMaskStarSelects) {
  const char* const names[] = {
      "",           "a",           "any\\name.bin", "__kov_x",     "dir\\__KOV_settings", "dir/__kov_",
      "__ko_x",     "__kov",       "x__kov_y",      "__kov_\\x",   "c:__kov_x",           "*",
      "*\\__kov_x", "*/__kov_x",   "**\\__kov_x",   "a*\\__kov_x", "*x\\__kov_x",          "dir\\*\\__kov_x",
      "dir\\",      "\\__kov_x",   "*\\",           ".\\__kov_x",
  };
  for (const char* name : names) EXPECT_EQ(MatchesAllFilesMask(name), MaskMatch("*", name)) << name;
}

}  // namespace
