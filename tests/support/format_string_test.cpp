/*
 * Tests FormatString and FormatStringV against the C library's vsnprintf. Ours and Libc give both
 * formatters the same format and arguments, and the results are compared as strings for integer
 * forms, size modifiers, text and characters. Other cases are checked against fixed strings:
 * conversions it does not support are written out as text, a null string prints as (null), huge
 * widths are capped, and output is cut to the buffer's capacity and to a 1023-character limit.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/strings.h"

namespace {

// Both helpers format into 2048 bytes, which is more than the 1023-character limit, so any cut
// seen in Ours comes from the formatter and not from the buffer.
std::string Ours(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  FormatStringV(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string Libc(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Every form both formatters know must come out as the C library writes it.
TEST(FormatString, IntegersAsTheCLibraryWritesThem) {
  const char* formats[] = {"%d",  "%5d",   "%-5d|", "%05d", "%.3d", "%8.3d", "%-8.3d|", "%08.3d", "%.0d",
                           "%i",  "%u",    "%x",    "%X",   "%#x",  "%#X",   "%#08x",   "%-#8x|", "%3u"};
  const int values[] = {0, 1, -1, 42, -42, 255, 65535, 123456789, INT32_MAX, INT32_MIN};
  for (const char* format : formats)
    for (int value : values) EXPECT_EQ(Ours(format, value), Libc(format, value)) << format << " " << value;
}

TEST(FormatString, SizesAsTheCLibraryWritesThem) {
  const long long wide[] = {0, -1, 4294967296LL, -4294967297LL, INT64_MAX, INT64_MIN};
  for (long long value : wide) {
    EXPECT_EQ(Ours("%lld", value), Libc("%lld", value)) << value;
    EXPECT_EQ(Ours("%llu", value), Libc("%llu", value)) << value;
    EXPECT_EQ(Ours("%llx", value), Libc("%llx", value)) << value;
    // %I64d is compared with the C library's %lld, so it must print the same 64-bit signed value.
    EXPECT_EQ(Ours("%I64d", value), Libc("%lld", value)) << value;
  }
  EXPECT_EQ(Ours("%ld %lu", -5L, 7UL), Libc("%ld %lu", -5L, 7UL));
  EXPECT_EQ(Ours("%zu", size_t(1) << 20), Libc("%zu", size_t(1) << 20));
  // 70000 does not fit in 16 bits, so the h modifier must narrow it the same way the C library
  // does.
  EXPECT_EQ(Ours("%hd %hu %hx", 70000, 70000, -1), Libc("%hd %hu %hx", 70000, 70000, -1));
}

TEST(FormatString, TextAndCharacters) {
  const char* formats[] = {"%s", "[%10s]", "[%-10s]", "[%.3s]", "[%8.2s]", "[%-8.2s]", "%.0s|"};
  const char* texts[] = {"", "abc", "Program Files", "\xc3\xa9t\xc3\xa9"};
  for (const char* format : formats)
    for (const char* text : texts) EXPECT_EQ(Ours(format, text), Libc(format, text)) << format << " " << text;
  EXPECT_EQ(Ours("%c:\\", 'C'), "C:\\");
  EXPECT_EQ(Ours("[%3c][%-3c]", 'a', 'b'), "[  a][b  ]");
  EXPECT_EQ(Ours("100%%"), "100%");
}

TEST(FormatString, WhatCLeavesUndefinedIsHarmless) {
  // No floating point, no %n, no pointers: the conversion is written as text
  // and takes no argument, so the arguments after it still line up.
  EXPECT_EQ(Ours("%f %n %s", "x"), "%f %n x");
  EXPECT_EQ(Ours("%-08q|%d", 7), "%-08q|7");
  EXPECT_EQ(Ours("ends with %"), "ends with %");
  EXPECT_EQ(Ours("[%s]", static_cast<const char*>(nullptr)), "[(null)]");
  // Widths beyond the output limit are capped instead of overflowing.
  EXPECT_EQ(Ours("%99999999999d", 1).size(), 1023u);
}

TEST(FormatString, CutsToTheCapacityAndToTheWindowsLimit) {
  char small[8] = "xxxxxxx";
  // The result is the count of characters written: 7 here, which leaves one byte of the 8-byte
  // buffer for the terminator.
  EXPECT_EQ(FormatString(small, sizeof small, "%s-%d", "abcdef", 12345), 7);
  EXPECT_STREQ(small, "abcdef-");
  char none[1] = {'x'};
  // A capacity of 0 writes nothing at all, not even a terminator. A capacity of 1 writes only the
  // terminator.
  EXPECT_EQ(FormatString(none, 0, "abc"), 0);
  EXPECT_EQ(none[0], 'x');
  EXPECT_EQ(FormatString(none, 1, "abc"), 0);
  EXPECT_EQ(none[0], 0);

  std::string longText(3000, 'n');
  char large[4096];
  // 3000 characters are cut to 1023 even though 4096 bytes are free: that is '<' plus the first
  // 1022 'n's, and the closing '>' is lost.
  EXPECT_EQ(FormatString(large, sizeof large, "<%s>", longText.c_str()), 1023);
  EXPECT_EQ(std::string(large), "<" + longText.substr(0, 1022));
}

}  // namespace
