// The start and license texts on their way to the HTML view: telling HTML from
// plain text, plain text turned into HTML, the fallback's plain rendering and
// the document the browser control loads.
#include "ui/html_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const std::string kUtf8Head =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
const std::string kBom = "\xEF\xBB\xBF";

std::string ToHtml(const std::string& text) {
  // Guarded on both sides, so that writing past the promised size shows.
  std::vector<char> buffer(HtmlBufferSize(text.size()) + 64, '#');
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  PlainToHtml(buffer.data());
  EXPECT_EQ(buffer.back(), '#');
  EXPECT_LT(std::strlen(buffer.data()), HtmlBufferSize(text.size()));
  return buffer.data();
}

std::string ToPlain(const std::string& text) {
  HeapBuffer<char> plain;
  HtmlToPlain(text.c_str(), plain);
  EXPECT_LE(std::strlen(plain.get()), text.size());
  return plain.get();
}

std::string Document(const std::string& text, bool utf8) {
  std::vector<char> buffer(HtmlBufferSize(text.size()), 0);
  size_t length = BuildHtmlDocument(text.c_str(), buffer.data(), utf8);
  EXPECT_LT(length, buffer.size());
  EXPECT_EQ(buffer[length], 0);
  return std::string(buffer.data(), length);
}

// The built-in start text of the module, as the start dialog assembles it.
const char kDefaultStartText[] =
    "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"
    "<li>Use <b>Browse</b> button to select the destination folder from the folders tree. It can be also entered "
    "manually.</lI><br><br><lI>If the destination folder does not exist, it will be created automatically before "
    "extraction.</lI></ul>";

TEST(IsHtml, ClosingTagWithinReach) {
  struct Case {
    const char* text;
    bool html;
  };
  const Case cases[] = {
      {"", false},
      {"plain text, no tags", false},
      {"<b>opening tags only<br>", false},
      {"a</b>", true},
      {"</>", true},
      {"</12345678901234567>", true},    // 17 characters between "</" and ">"
      {"</123456789012345678>", false},  // 18: plain text
      {"</abc", false},                  // the text ends before a ">"
      {"</123456789012345678> and later </p>", true},
      {"1 < 2 and 3 > 2 </ x", false},
      {kDefaultStartText, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHtml(c.text), c.html) << c.text;
}

TEST(PlainToHtml, StyleFirstThenBreaksAndBlanks) {
  struct Case {
    std::string text;
    std::string body;  // what follows the style element
  };
  const Case cases[] = {
      {"", ""},
      {"one line", "one line"},
      {"single\r\nbreak", "single\r\nbreak"},                              // shown as a blank by the browser
      {"one empty line\r\n\r\nbetween", "one empty line<br>between"},     // 2 pairs: 1 break
      {"two empty lines\r\n\r\n\r\nbetween", "two empty lines<br><br>between"},
      {"a\r\n\r\n\r\n\r\n\r\nb", "a<br><br><br><br>b"},
      {"a   b", "a &nbsp;&nbsp;b"},                                        // one blank, two non-breaking
      {" lead", " lead"},
      {"tail  ", "tail &nbsp;"},
      {"lone\n\nfeeds\r\rstay", "lone\n\nfeeds\r\rstay"},
      {"\r\n\r\n", "<br>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHtml(c.text), kStyle + c.body) << c.text;
}

TEST(PlainToHtml, WorstCaseFitsTheBuffer) {
  std::string blanks(1000, ' ');
  std::string html = ToHtml(blanks);
  EXPECT_EQ(html.size(), kStyle.size() + 1 + 999 * 6);
}

TEST(HtmlToPlain, FallbackRendering) {
  struct Case {
    const char* text;
    const char* plain;
  };
  const Case cases[] = {
      {"<p>first</p>second", "first\r\n\r\nsecond"},
      {"<P>first</P>second", "first\r\n\r\nsecond"},
      {"one<br>two<BR>three", "one\r\ntwo\r\nthree"},
      {"<b>x</b> &amp; <i>y</i>", "x y"},                        // the entity goes, the blanks collapse
      {"<b>x</b> &nbsp;&nbsp; y", "x y"},
      {"<b>x</b> a & b", "x a & b"},                             // no ";" within reach
      {"<b>x</b>&1234567890123456789;", "x&1234567890123456789;"},  // ";" 20 characters on
      {"<b>x</b>&123456789012345678;", "x"},                       // ";" 19 characters on
      {"<b>x</b>\r\nline\r\n\r\nends", "x line ends"},            // in HTML line ends are blanks
      {"<b>x</b>\r\nat start", "x at start"},
      {"</b>\r\n\r\nstart", "start"},                             // no blank at the very start
      {"plain &amp; text\r\nkeeps", "plain &amp; text\r\nkeeps"},  // not HTML: entities and line ends stay
      {"plain  runs   of blanks", "plain runs of blanks"},
      {"<style>p{color:red}</style>after</b>", "after"},
      {"<STYLE>p{}</Style>after</b>", "after"},
      {"<style>never closed</b>", ""},
      {"text <unfinished tag", "text "},
      {"<br", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToPlain(c.text), c.plain) << c.text;
}

TEST(HtmlToPlain, PlainTextThroughItsHtmlForm) {
  // What the view's fallback shows for plain text: PlainToHtml first.
  EXPECT_EQ(ToPlain(ToHtml("para one\r\n\r\n\r\npara two")), "para one\r\n\r\npara two");
  EXPECT_EQ(ToPlain(ToHtml("a   b\r\nc")), "a b c");
}

TEST(BuildHtmlDocument, Utf8HeaderAndWrapping) {
  struct Case {
    std::string text;
    std::string document;  // after the byte-order mark
  };
  const Case cases[] = {
      {"<b>bold</b>", "<html>" + kUtf8Head + "<b>bold</b></html>"},
      // The text's own <html> is not repeated, and it brings its own end tag.
      {"  <HTML><b>bold</b></html>", "<html>" + kUtf8Head + "<b>bold</b></html>"},
      {"<html><b>bold</b></html>", "<html>" + kUtf8Head + "<b>bold</b></html>"},
      {"  <html lang=en><b>bold</b></html>", "<html>" + kUtf8Head + "  <html lang=en><b>bold</b></html></html>"},
      {kDefaultStartText, "<html>" + kUtf8Head + kDefaultStartText + "</html>"},
      // Plain text: the style comes before everything, the text's breaks converted.
      {"plain\r\n\r\ntext  here", kStyle + "<html>" + kUtf8Head + "plain<br>text &nbsp;here</html>"},
      {"", kStyle + "<html>" + kUtf8Head + "</html>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Document(c.text, true), kBom + c.document) << c.text;
}

TEST(BuildHtmlDocument, WithoutUtf8NoHeaderAndNoMark) {
  EXPECT_EQ(Document("<b>x</b>", false), "<html><b>x</b></html>");
  EXPECT_EQ(Document(" <html>x</p>", false), "<html>x</p>");
  EXPECT_EQ(Document("a  b", false), kStyle + "<html>a &nbsp;b</html>");
}

TEST(BuildHtmlDocument, ConvertsTheCodePageToUtf8) {
  // The Linux build's code page is UTF-8: the text comes through unchanged.
  const std::string text = "<b>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</b>";
  EXPECT_EQ(Document(text, true), kBom + "<html>" + kUtf8Head + text + "</html>");
}

TEST(BuildHtmlDocument, FailedConversionSpoilsOnlyTheDeclaration) {
  // Not valid in the code page (UTF-8 here): the text stays as it is, and the
  // header names no character set a browser knows.
  const std::string text = "<b>caf\xE9</b>";
  std::string spoilt = kUtf8Head;
  spoilt.replace(spoilt.find("utf-8"), 1, "_");
  EXPECT_EQ(Document(text, true), "<html>" + spoilt + text + "</html>");
  const std::string plain = "caf\xE9  au lait";
  EXPECT_EQ(Document(plain, true), kStyle + "<html>" + spoilt + "caf\xE9 &nbsp;au lait</html>");
}

TEST(BuildHtmlDocument, WorstCaseFitsTheBuffer) {
  // Blanks only: each after the first becomes "&nbsp;" behind style and header.
  std::string blanks(500, ' ');
  std::string document = Document(blanks, true);
  EXPECT_EQ(document.compare(0, 3, kBom), 0);
  EXPECT_LT(document.size(), HtmlBufferSize(blanks.size()));
}

}  // namespace
