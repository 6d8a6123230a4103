/*
 * Tests two text conversions. HtmlToPlainText turns a small subset of HTML into plain text with a
 * chosen line break. EscapeForTerminal rewrites control bytes and invalid or control-coding UTF-8
 * as four-character \xNN escapes, so printed names carry no terminal control sequences. Both write
 * into a fixed capacity, and the tests check exactly where they cut.
 */
#include "ui/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The buffer is prefilled with 0xFF, so only a terminator written by HtmlToPlainText ends the
// string that c_str returns.
std::string Render(const char* html, size_t capacity = 4096, const char* lineBreak = "\n") {
  std::string out(capacity, '\xff');
  HtmlToPlainText(html, out.data(), capacity, lineBreak);
  return out.c_str();
}

// Runs of blanks collapse and are trimmed, and tags match in any case. A br with or without a
// slash breaks the line, and list items start with "  - ". Known and numeric entities are decoded
// while unknown ones stay literal, and an unfinished tag is dropped together with the blank before
// it.
TEST(HtmlToPlainText, Cases) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"plain words", "plain words"},
      {"  runs \t of\r\n blanks  ", "runs of blanks"},
      {"<b>bold</b> and <I>italic</I>", "bold and italic"},
      {"one<br>two<BR/>three", "one\ntwo\nthree"},
      {"<ul><li>first</li><li>second</lI></ul>after", "  - first\n  - second\nafter"},
      {"&lt;tag&gt; &amp; &quot;q&quot;&nbsp;&#65; &bogus;", "<tag> & \"q\" A &bogus;"},
      {"text <unfinished", "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(c.html), c.text) << c.html;
}

// Capacity 4 keeps three characters and the terminator. Capacity 1 writes only the terminator over
// the 'x'.
TEST(HtmlToPlainText, CutsToCapacityAndUsesTheGivenLineBreak) {
  EXPECT_EQ(Render("abcdef", 4), "abc");
  EXPECT_EQ(Render("a<br>b", 64, "\r\n"), "a\r\nb");
  char none[1] = {'x'};
  HtmlToPlainText("abc", none, 1, "\n");
  EXPECT_EQ(none[0], 0);
}

// The same 0xFF prefill as Render, so a missing terminator would show up in the result.
std::string Escape(const std::string& text, bool keepLineBreaks = false, size_t capacity = 256) {
  std::string out(capacity, '\xff');
  EscapeForTerminal(text.c_str(), out.data(), capacity, keepLineBreaks);
  return out.c_str();
}

// Escapes use uppercase hex. keepLineBreaks keeps \n and \t but still escapes \r. Valid UTF-8
// letters pass unchanged, while the UTF-8 form of a C1 control, an overlong ESC and a cut sequence
// are escaped byte by byte.
TEST(EscapeForTerminal, ControlCharactersBecomeEscapes) {
  struct Case {
    const char* what;
    std::string text;
    bool keepLineBreaks;
    std::string expected;
  } cases[] = {
      {"plain names stay", "docs\\read me.txt", false, "docs\\read me.txt"},
      {"a window title sequence", "a\x1b]0;owned\x07.txt", false, "a\\x1B]0;owned\\x07.txt"},
      {"cursor movement and screen clearing", "\x1b[2J\x1b[H\r\b", false, "\\x1B[2J\\x1B[H\\x0D\\x08"},
      {"line breaks in a name", "one\ntwo\tthree", false, "one\\x0Atwo\\x09three"},
      {"line breaks in a text", "one\ntwo\tthree\r", true, "one\ntwo\tthree\\x0D"},
      {"delete", "x\x7fy", false, "x\\x7Fy"},
      {"UTF-8 letters stay", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", false, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a C1 control in UTF-8", "a\xC2\x9B" "31mb", false, "a\\xC2\\x9B31mb"},
      {"a raw C1 byte", "a\x9b" "31m", false, "a\\x9B31m"},
      {"an overlong form of ESC", "\xC0\x9B", false, "\\xC0\\x9B"},
      {"a cut sequence", "\xE2\x82", false, "\\xE2\\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Escape(c.text, c.keepLineBreaks), c.expected);
  }
}

// "ab" plus a four-character escape needs 7 bytes with the terminator, so capacity 6 stops before
// the escape. The three-byte euro sign is dropped whole at capacity 5 rather than split.
TEST(EscapeForTerminal, CutsBeforeAnEscapeOrCharacterThatDoesNotFit) {
  EXPECT_EQ(Escape("ab\x1b", false, 6), "ab");
  EXPECT_EQ(Escape("ab\x1b", false, 7), "ab\\x1B");
  EXPECT_EQ(Escape("ab\xE2\x82\xAC", false, 5), "ab");
  EXPECT_EQ(Escape("anything", false, 1), "");
}

}  // namespace
