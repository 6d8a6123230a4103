#include "ui/html_text.h"

#include <cstring>

#include "platform/platform.h"
#include "support/unicode.h"

namespace {

// Shown with plain text converted to HTML; the first thing in its document.
constexpr char kPlainTextStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
constexpr char kHtmlStart[] = "<html>";
constexpr char kUtf8HeadStart[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
constexpr char kUtf8HeadEnd[] = "utf-8\"></head>";
constexpr char kHtmlEnd[] = "</html>";
// A closing tag counts when its ">" comes within this many characters after "</".
constexpr int kClosingTagReach = 18;
// An entity counts when its ";" comes within this many characters after "&".
constexpr int kEntityReach = 19;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether `text` begins with `prefix`, which is in lower case, ignoring the
// case of ASCII letters.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != 0; text++, prefix++)
    if (LowerAscii(*text) != *prefix) return false;
  return true;
}

const char* FindNoCase(const char* text, const char* lowerPart) {
  for (; *text != 0; text++)
    if (StartsWithNoCase(text, lowerPart)) return text;
  return nullptr;
}

char* Append(char* out, const char* text) {
  size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

bool IsCrLf(const char* p) { return p[0] == '\r' && p[1] == '\n'; }

// UTF-8 of UTF-16 text (a lone surrogate becomes U+FFFD). With a null `out`
// only counts; returns the bytes, without a terminator.
size_t EncodeUtf8(const WideChar* text, char* out) {
  size_t n = 0;
  auto put = [&](uint32_t byte) {
    if (out != nullptr) out[n] = char(byte);
    n++;
  };
  for (const WideChar* p = text; *p != 0; p++) {
    uint32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | c >> 6);
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | c >> 12);
      put(0x80 | (c >> 6 & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | c >> 18);
      put(0x80 | (c >> 12 & 0x3F));
      put(0x80 | (c >> 6 & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  return n;
}

// Rewrites the `length` bytes of code-page text in `buffer` as UTF-8 behind a
// byte-order mark, when both conversions work and the result fits `capacity`
// bytes with a terminator. Returns the new length, 0 when nothing changed.
size_t ConvertToUtf8WithMark(char* buffer, size_t length, size_t capacity) {
  HeapBuffer<WideChar> wide(length + 1);
  if (!platform::AnsiToWide(buffer, wide.get(), length + 1)) return 0;
  size_t utf8Length = EncodeUtf8(wide.get(), nullptr);
  if (3 + utf8Length + 1 > capacity) return 0;
  EncodeUtf8(wide.get(), buffer + 3);
  buffer[0] = char(0xEF);
  buffer[1] = char(0xBB);
  buffer[2] = char(0xBF);
  buffer[3 + utf8Length] = 0;
  return 3 + utf8Length;
}

}  // namespace

bool IsHtml(const char* text) {
  for (const char* p = text; *p != 0; p++) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (int i = 2; i < 2 + kClosingTagReach && p[i] != 0; i++)
      if (p[i] == '>') return true;
  }
  return false;
}

void PlainToHtml(char* buffer) {
  HeapBuffer<char> html(HtmlBufferSize(std::strlen(buffer)));
  char* out = Append(html.get(), kPlainTextStyle);
  const char* p = buffer;
  while (*p != 0) {
    if (IsCrLf(p) && IsCrLf(p + 2)) {
      // A run of k pairs: k - 1 line breaks; a single pair stays (a blank).
      for (p += 2; IsCrLf(p); p += 2) out = Append(out, "<br>");
    } else if (*p == ' ' && p > buffer && p[-1] == ' ') {
      out = Append(out, "&nbsp;");
      p++;
    } else {
      *out++ = *p++;
    }
  }
  *out = 0;
  std::memcpy(buffer, html.get(), size_t(out - html.get()) + 1);
}

void HtmlToPlain(const char* text, HeapBuffer<char>& out) {
  out.Allocate(std::strlen(text) + 1);
  const bool html = IsHtml(text);
  char* const start = out.get();
  char* o = start;
  auto endsWithSpace = [&] { return o > start && o[-1] == ' '; };
  const char* p = text;
  while (*p != 0) {
    if (*p == '<') {
      if (StartsWithNoCase(p, "</p>")) o = Append(o, "\r\n\r\n");
      else if (StartsWithNoCase(p, "<br>")) o = Append(o, "\r\n");
      const char* close = StartsWithNoCase(p, "<style>") ? "</style>" : ">";
      const char* end = FindNoCase(p, close);
      p = end != nullptr ? end + std::strlen(close) : p + std::strlen(p);
      continue;
    }
    if (html && (*p == '\r' || *p == '\n')) {
      if (o > start && !endsWithSpace()) *o++ = ' ';
      p++;
      continue;
    }
    if (html && *p == '&') {
      const char* semicolon = nullptr;
      for (int i = 1; i <= kEntityReach && p[i] != 0 && semicolon == nullptr; i++)
        if (p[i] == ';') semicolon = p + i;
      if (semicolon != nullptr) {
        p = semicolon + 1;  // the entity is dropped, not decoded
        continue;
      }
    }
    if (*p == ' ' && endsWithSpace()) {
      p++;
      continue;
    }
    *o++ = *p++;
  }
  *o = 0;
}

size_t BuildHtmlDocument(const char* text, char* buffer, bool utf8) {
  const size_t capacity = HtmlBufferSize(std::strlen(text));
  const bool html = IsHtml(text);
  char* out = Append(buffer, kHtmlStart);
  size_t charsetAt = 0;
  if (utf8) {
    out = Append(out, kUtf8HeadStart);
    charsetAt = size_t(out - buffer);
    out = Append(out, kUtf8HeadEnd);
  }
  const char* body = text;
  while (*body == ' ') body++;
  if (StartsWithNoCase(body, kHtmlStart)) {
    out = Append(out, body + sizeof kHtmlStart - 1);
  } else {
    out = Append(out, text);
    out = Append(out, kHtmlEnd);
  }
  *out = 0;
  if (!html) {
    // The header holds no double blanks or line ends, so it only moves by the style.
    PlainToHtml(buffer);
    charsetAt += sizeof kPlainTextStyle - 1;
  }
  size_t length = std::strlen(buffer);
  if (!utf8) return length;
  if (size_t converted = ConvertToUtf8WithMark(buffer, length, capacity)) return converted;
  // The text stays in the code page; a charset no browser knows leaves it to guess.
  buffer[charsetAt] = '_';
  return length;
}
