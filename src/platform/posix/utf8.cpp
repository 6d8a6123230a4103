/*
 * Converts zero-terminated text between UTF-8 and UTF-16 in both directions and writes a
 * zero-terminated result. Each conversion fails instead of cutting when the result and its
 * terminator do not fit in capacity units. The UTF-8 side also fails when DecodeUtf8Char reports a
 * zero length.
 */
#include "platform/posix/utf8.h"

#include <cstdint>

#include "support/unicode.h"

namespace platform {

bool Utf8ToUtf16(const char* text, WideChar* out, size_t capacity) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  size_t used = 0;
  while (*p != 0) {
    uint32_t c;
    int length = DecodeUtf8Char(p, SIZE_MAX, &c);
    if (length == 0) return false;
    p += length;
    if (c >= 0x10000) {
      // Two units plus the terminator must fit; for example U+1F600 gives 0xF600 after the
      // subtraction, then 0xD83D and 0xDE00.
      if (used + 2 >= capacity) return false;
      c -= 0x10000;
      out[used++] = WideChar(0xD800 + (c >> 10));
      out[used++] = WideChar(0xDC00 + (c & 0x3FF));
    } else {
      if (used + 1 >= capacity) return false;
      out[used++] = WideChar(c);
    }
  }
  if (used >= capacity) return false;
  out[used] = 0;
  return true;
}

bool Utf16ToUtf8(const WideChar* text, char* out, size_t capacity) {
  size_t used = 0;
  for (size_t i = 0; text[i] != 0; i++) {
    uint32_t c = text[i];
    // Only a high unit directly followed by a low one forms a pair; 0xD83D then 0xDE00 gives back
    // U+1F600.
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i++;
    }
    // Lone surrogates cannot be written in UTF-8; they become U+FFFD.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    char bytes[4];
    int n;
    if (c < 0x80) { bytes[0] = char(c); n = 1; }
    else if (c < 0x800) { bytes[0] = char(0xC0 | (c >> 6)); bytes[1] = char(0x80 | (c & 0x3F)); n = 2; }
    else if (c < 0x10000) {
      bytes[0] = char(0xE0 | (c >> 12)); bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = char(0x80 | (c & 0x3F)); n = 3;
    } else {
      bytes[0] = char(0xF0 | (c >> 18)); bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = char(0x80 | ((c >> 6) & 0x3F)); bytes[3] = char(0x80 | (c & 0x3F)); n = 4;
    }
    // Keeps one byte free for the terminator written after the loop.
    if (used + size_t(n) >= capacity) return false;
    for (int k = 0; k < n; k++) out[used++] = bytes[k];
  }
  if (used >= capacity) return false;
  out[used] = 0;
  return true;
}

}  // namespace platform
