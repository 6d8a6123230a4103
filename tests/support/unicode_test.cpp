/*
 * Checks the UTF-8 and UTF-16 helpers: how Utf8ToWide decodes and where it stops, little-endian
 * byte conversion in both directions, the wide string functions, the plain ASCII checks and the
 * double-byte code page searches. Decode wraps Utf8ToWide and places a sentinel just past the
 * capacity to catch writes beyond it. The DoubleByteCodePage fixture installs a lead-byte table in
 * SetUp and restores the saved one in TearDown. That table is shared state, read by FindCharDbcs,
 * FindLastCharDbcs and NextChar, so a test that did not restore it would change how later tests
 * split characters.
 */
#include "support/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Decode(const std::string& utf8, size_t capacity) {
  // Every unit starts as 0xFFFF, so the unit at index capacity reveals any write past the room
  // given.
  std::vector<WideChar> out(capacity + 1, 0xFFFF);
  size_t n = Utf8ToWide(utf8.c_str(), out.data(), capacity);
  // The string ends at the first zero unit, so the returned count must equal the length of the
  // written text.
  std::u16string text(out.data());
  EXPECT_EQ(n, text.size());
  EXPECT_EQ(out[capacity], 0xFFFF) << "wrote past the capacity";
  return text;
}

TEST(Utf8ToWide, DecodesAndStopsWhereTheInputOrRoomEnds) {
  struct Case {
    const char* what;
    std::string utf8;
    size_t capacity;
    std::u16string expected;
  } cases[] = {
      {"four-byte form becomes a surrogate pair", "\xF0\x9F\x98\x80", 10, {0xD83D, 0xDE00}},
      {"two- and three-byte forms", "\xC3\xA9\xE2\x82\xAC", 10, {0x00E9, 0x20AC}},
      {"lone continuation byte stops", "abc\x80" "def", 10, u"abc"},
      {"missing continuation byte stops", "ab\xC3", 10, u"ab"},
      {"five-byte lead stops", "a\xF8\x88\x80\x80\x80", 10, u"a"},
      {"code point above 0x10FFFF stops", "a\xF4\x90\x80\x80", 10, u"a"},
      {"overlong form accepted", "\xC0\xAF", 10, u"/"},
      {"capacity keeps room for the terminator", "abcd", 3, u"ab"},
      {"a pair that does not fit is not split", "a\xF0\x9F\x98\x80", 3, u"a"},
      {"empty", "", 1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.utf8, c.capacity), c.expected);
  }
}

TEST(WideBytes, RoundTripAndLimits) {
  const std::u16string text = {u'Z', 0x00E9, 0x4E2D, 0xD83D, 0xDE00};
  // Two bytes per unit plus the terminator; 0xAA marks bytes that were never written.
  std::vector<uint8_t> bytes(2 * (text.size() + 1), 0xAA);
  WideToBytesLE(text.c_str(), bytes.data(), text.size() + 1);
  EXPECT_EQ(bytes[0], 'Z');
  EXPECT_EQ(bytes[1], 0);
  // Unit 2 is stored low byte first, in bytes 4 and 5.
  EXPECT_EQ(bytes[4], 0x2D);
  EXPECT_EQ(bytes[5], 0x4E);
  std::vector<WideChar> back(text.size() + 1, 0xFFFF);
  BytesLEToWide(bytes.data(), back.data(), back.size());
  EXPECT_EQ(std::u16string(back.data()), text);

  // A unit limit stops before the terminator; nothing past it is touched.
  std::vector<uint8_t> two(6, 0xAA);
  WideToBytesLE(text.c_str(), two.data(), 2);
  // With a limit of 2 units, only bytes 0 to 3 may be written.
  EXPECT_EQ(two[4], 0xAA);
  std::vector<WideChar> partial(3, 0xFFFF);
  BytesLEToWide(bytes.data(), partial.data(), 2);
  EXPECT_EQ(partial[2], 0xFFFF);
}

TEST(WideStrings, Functions) {
  WideChar buffer[16] = u"ab";
  WideAppend(buffer, u"cd");
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  EXPECT_EQ(WideLength(buffer), 4u);
  WideCopy(buffer, u"x");
  EXPECT_EQ(std::u16string(buffer), u"x");

  WideChar target[6] = u"zzzzz";
  WideCopyN(target, u"abcdef", 3);  // stops at n without a terminator
  // The trailing "zz" are the old contents, which shows that nothing after the third unit was
  // touched.
  EXPECT_EQ(std::u16string(target), u"abczz");
  // A source shorter than n is copied with its terminator.
  WideCopyN(target, u"q", 3);
  EXPECT_EQ(std::u16string(target), u"q");

  const WideChar* path = u"a\\b.c\\d";
  EXPECT_EQ(WideFindChar(path, u'\\'), path + 1);
  EXPECT_EQ(WideFindLastChar(path, u'\\'), path + 5);
  EXPECT_EQ(WideFindChar(path, u'/'), nullptr);
  // The first character from the set wins: '.' at index 3 comes before any '/'.
  EXPECT_EQ(WideFindAnyOf(path, u"./"), path + 3);
  // Only leading digits count: "0042x7" gives 42, and text with no leading digit gives 0.
  EXPECT_EQ(WideToNumber(u"0042x7"), 42);
  EXPECT_EQ(WideToNumber(u"x1"), 0);
}

TEST(PlainAscii, Range) {
  EXPECT_TRUE(IsPlainAscii(""));
  // Plain here means 0x20 to 0x7F. Space, tilde and 0x7F pass; a tab or any byte above 0x7F fails.
  EXPECT_TRUE(IsPlainAscii(" ~\x7F"));
  EXPECT_FALSE(IsPlainAscii("tab\t"));
  EXPECT_FALSE(IsPlainAscii("caf\xC3\xA9"));
  EXPECT_TRUE(IsPlainAsciiW(u"plain"));
  EXPECT_FALSE(IsPlainAsciiW(u"caf\u00E9"));
  EXPECT_FALSE(IsPlainAsciiW(u"\x1F"));
}

// A double-byte code page whose lead bytes are 0x81-0x9F and 0xE0-0xFC, where
// a trail byte may be 0x5C, the backslash.
class DoubleByteCodePage : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = LeadBytes();
    bool lead[256] = {};
    for (int b = 0x81; b <= 0x9F; b++) lead[b] = true;
    for (int b = 0xE0; b <= 0xFC; b++) lead[b] = true;
    SetLeadBytes(lead, true);
  }
  void TearDown() override { SetLeadBytes(saved_.isLead, saved_.isMultiByte); }

 private:
  LeadByteTable saved_;
};

// After a lead byte, 0x5C is a trail byte and not a separator. So the last backslash found is the
// one at index 3, and searching from index 4 finds none.
TEST_F(DoubleByteCodePage, TrailBytesAreNeverSeparators) {
  const char* path = "dir\\\x95\x5C" "name\x95\x5C";
  EXPECT_EQ(FindLastCharDbcs(path, '\\'), path + 3);
  EXPECT_EQ(FindCharDbcs(path + 4, '\\'), nullptr);
  EXPECT_EQ(NextChar(path + 4), path + 6);
  EXPECT_EQ(NextChar(path), path + 1);
  const char* danglingLead = "a\x95";
  // A lead byte followed by the terminator advances by one byte, not past the end of the string.
  EXPECT_EQ(NextChar(danglingLead + 1), danglingLead + 2);
}

TEST(SingleByteCodePage, EveryByteIsACharacter) {
  const char* path = "dir\\\x95\x5C";
  // With no lead-byte table, 0x5C at index 5 counts as a backslash on its own.
  EXPECT_EQ(FindLastCharDbcs(path, '\\'), path + 5);
  EXPECT_EQ(NextChar(path + 4), path + 5);
}

}  // namespace
