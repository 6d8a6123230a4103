#include "ui/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Render(const char* html, size_t capacity = 4096, const char* lineBreak = "\n") {
  std::string out(capacity, '\xff');
  HtmlToPlainText(html, out.data(), capacity, lineBreak);
  return out.c_str();
}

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

TEST(HtmlToPlainText, CutsToCapacityAndUsesTheGivenLineBreak) {
  EXPECT_EQ(Render("abcdef", 4), "abc");
  EXPECT_EQ(Render("a<br>b", 64, "\r\n"), "a\r\nb");
  char none[1] = {'x'};
  HtmlToPlainText("abc", none, 1, "\n");
  EXPECT_EQ(none[0], 0);
}

}  // namespace
