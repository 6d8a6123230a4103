#include "ui/plain_text.h"

#include <cstdint>
#include <cstring>

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Appends to a fixed buffer, dropping what does not fit, and tracks what the
// last written characters were so that blanks and breaks do not pile up.
class TextSink {
 public:
  TextSink(char* out, size_t capacity, const char* lineBreak)
      : out_(out), capacity_(capacity), lineBreak_(lineBreak) {
    if (capacity_ > 0) out_[0] = 0;
  }

  void Char(char c) {
    if (length_ + 1 < capacity_) {
      out_[length_++] = c;
      out_[length_] = 0;
    }
    pendingBlank_ = false;
    atLineStart_ = false;
  }
  void Text(const char* s) {
    while (*s) Char(*s++);
  }
  // A blank in the source: written only between words.
  void Blank() {
    if (!atLineStart_) pendingBlank_ = true;
  }
  void Word(char c) {
    if (pendingBlank_) Char(' ');
    Char(c);
  }
  void LineBreak() {
    pendingBlank_ = false;
    Text(lineBreak_);
    atLineStart_ = true;
  }
  // Starts a new line unless the output is already at the start of one.
  void EnsureLineStart() {
    if (!atLineStart_) LineBreak();
  }

 private:
  char* out_;
  size_t capacity_;
  const char* lineBreak_;
  size_t length_ = 0;
  bool pendingBlank_ = false;
  bool atLineStart_ = true;
};

// Reads the tag name after '<' (and an optional '/') in lower case.
void TagName(const char* p, char* name, size_t capacity) {
  if (*p == '/') p++;
  size_t n = 0;
  while (*p && *p != '>' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '/') {
    if (n + 1 < capacity) name[n++] = LowerAscii(*p);
    p++;
  }
  name[n] = 0;
}

void RenderTag(const char* tag, TextSink& sink) {
  bool closing = tag[1] == '/';
  char name[16];
  TagName(tag + 1, name, sizeof name);
  if (std::strcmp(name, "br") == 0) {
    sink.LineBreak();
  } else if (std::strcmp(name, "li") == 0) {
    if (!closing) {
      sink.EnsureLineStart();
      sink.Text("  - ");
    }
  } else if (std::strcmp(name, "p") == 0 || std::strcmp(name, "ul") == 0 || std::strcmp(name, "ol") == 0 ||
             std::strcmp(name, "div") == 0 || (name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && !name[2])) {
    sink.EnsureLineStart();
  }
}

// Decodes the entity at p (just after '&'); returns its length up to and
// including ';', or 0 when it is not one we know.
size_t DecodeEntity(const char* p, char* decoded) {
  struct Entity {
    const char* name;
    char value;
  };
  static const Entity kEntities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"nbsp;", ' '},
                                     {"apos;", '\''}};
  for (const Entity& e : kEntities) {
    size_t n = std::strlen(e.name);
    if (std::strncmp(p, e.name, n) == 0) {
      *decoded = e.value;
      return n;
    }
  }
  if (p[0] == '#') {
    unsigned value = 0;
    size_t n = 1;
    while (p[n] >= '0' && p[n] <= '9' && n < 6) value = value * 10 + unsigned(p[n++] - '0');
    if (n > 1 && p[n] == ';' && value >= 32 && value < 127) {
      *decoded = char(value);
      return n + 1;
    }
  }
  return 0;
}

}  // namespace

void HtmlToPlainText(const char* html, char* out, size_t capacity, const char* lineBreak) {
  TextSink sink(out, capacity, lineBreak);
  const char* p = html;
  while (*p) {
    char c = *p;
    if (c == '<') {
      const char* end = std::strchr(p, '>');
      if (end == nullptr) break;  // an unfinished tag ends the text
      RenderTag(p, sink);
      p = end + 1;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      sink.Blank();
      p++;
    } else if (c == '&') {
      char decoded;
      size_t n = DecodeEntity(p + 1, &decoded);
      sink.Word(n > 0 ? decoded : '&');
      p += 1 + n;
    } else {
      sink.Word(c);
      p++;
    }
  }
}

namespace {

// The length of the valid UTF-8 sequence at `p` for a character from U+00A0
// on (C1 controls excluded), or 0.
size_t PrintableUtf8Length(const unsigned char* p) {
  unsigned lead = p[0];
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (lead >= 0xF5) return 0;
  uint32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (size_t i = 1; i < length; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates, values past U+10FFFF and C1 controls.
  if (length == 0 || code < 0xA0 || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
      (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    return 0;
  return length;
}

}  // namespace

void EscapeForTerminal(const char* text, char* out, size_t capacity, bool keepLineBreaks) {
  if (capacity == 0) return;
  size_t used = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    size_t length = 1;
    bool plain = (*p >= 0x20 && *p < 0x7F) || (keepLineBreaks && (*p == '\n' || *p == '\t'));
    if (!plain && *p >= 0x80) {
      length = PrintableUtf8Length(p);
      plain = length != 0;
      if (!plain) length = 1;
    }
    size_t needed = plain ? length : 4;
    if (used + needed >= capacity) break;
    if (plain) {
      for (size_t i = 0; i < length; i++) out[used++] = char(p[i]);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out[used++] = '\\';
      out[used++] = 'x';
      out[used++] = kHex[*p >> 4];
      out[used++] = kHex[*p & 15];
    }
    p += length;
  }
  out[used] = 0;
}
