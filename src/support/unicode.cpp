/*
 * Holds the process-wide lead-byte table that the 8-bit helpers read, converts UTF-16 units to and
 * from little-endian byte pairs, decodes UTF-8 into UTF-16 with surrogate pairs, and provides
 * wide-string and double-byte-aware searches. Until SetLeadBytes runs, the zero-initialized table
 * treats every byte as one character.
 */
#include "support/unicode.h"

namespace {

LeadByteTable leadByteTable = {};

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

void SetLeadBytes(const bool leadBytes[256], bool isMultiByte) {
  for (int i = 0; i < 256; i++) leadByteTable.isLead[i] = leadBytes[i];
  leadByteTable.isMultiByte = isMultiByte;
}

const LeadByteTable& LeadBytes() { return leadByteTable; }

void WideToBytesLE(const WideChar* text, uint8_t* out, size_t maxUnits) {
  for (size_t i = 0; i < maxUnits; i++) {
    out[2 * i] = uint8_t(text[i] & 0xFF);
    out[2 * i + 1] = uint8_t(text[i] >> 8);
    if (text[i] == 0) break;
  }
}

void BytesLEToWide(const uint8_t* bytes, WideChar* out, size_t maxUnits) {
  for (size_t i = 0; i < maxUnits; i++) {
    // Reads two bytes per unit, so bytes must reach a zero pair or 2 * maxUnits bytes.
    out[i] = WideChar(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (out[i] == 0) break;
  }
}

int DecodeUtf8Char(const uint8_t* text, size_t available, uint32_t* codePoint) {
  if (available == 0) return 0;
  uint32_t c = text[0];
  int follow;
  if (c < 0x80) {
    follow = 0;
  } else if ((c & 0xE0) == 0xC0) {
    follow = 1;
    c &= 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    follow = 2;
    c &= 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    follow = 3;
    c &= 0x07;
  } else {
    return 0;  // a stray continuation byte or a five- or six-byte form
  }
  // The lead byte and its follow bytes need follow + 1 bytes; 0xE2 with available 2 is a cut
  // sequence and gives 0.
  if (size_t(follow) >= available) return 0;
  for (int i = 1; i <= follow; i++) {
    // A terminator is not a continuation byte, so this never reads past it.
    if (!IsContinuation(text[i])) return 0;
    c = (c << 6) | (text[i] & 0x3F);
  }
  // A four-byte form carries up to 21 bits, so values beyond the Unicode range are refused here.
  if (c > 0x10FFFF) return 0;
  *codePoint = c;
  return 1 + follow;
}

size_t Utf8ToWide(const char* text, WideChar* out, size_t capacity) {
  if (capacity == 0) return 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  size_t used = 0;
  size_t room = capacity - 1;  // one unit stays for the terminator
  while (*p != 0) {
    uint32_t c;
    int length = DecodeUtf8Char(p, SIZE_MAX, &c);
    if (length == 0) break;
    if (c < 0x10000) {
      if (used + 1 > room) break;
      out[used++] = WideChar(c);
    } else {
      if (used + 2 > room) break;
      // A surrogate pair: U+1F600 minus 0x10000 is 0xF600, whose high ten bits 0x3D give 0xD83D
      // and whose low ten bits 0x200 give 0xDE00.
      out[used++] = WideChar(0xD800 + ((c - 0x10000) >> 10));
      out[used++] = WideChar(0xDC00 + (c & 0x3FF));
    }
    p += length;
  }
  // Terminated even when decoding stopped early, because room kept one unit back.
  out[used] = 0;
  return used;
}

size_t WideLength(const WideChar* text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

WideChar* WideCopy(WideChar* out, const WideChar* text) {
  size_t i = 0;
  do {
    out[i] = text[i];
  } while (text[i++] != 0);
  return out;
}

WideChar* WideCopyN(WideChar* out, const WideChar* text, size_t n) {
  for (size_t i = 0; i < n; i++) {
    out[i] = text[i];
    if (text[i] == 0) break;
  }
  return out;
}

WideChar* WideAppend(WideChar* out, const WideChar* text) {
  // Writes over the old terminator of out, which must have room for both strings and one
  // terminator.
  WideCopy(out + WideLength(out), text);
  return out;
}

const WideChar* WideFindChar(const WideChar* text, WideChar unit) {
  for (; *text != 0; text++)
    if (*text == unit) return text;
  return nullptr;
}

const WideChar* WideFindLastChar(const WideChar* text, WideChar unit) {
  const WideChar* found = nullptr;
  for (; *text != 0; text++)
    if (*text == unit) found = text;
  return found;
}

const WideChar* WideFindAnyOf(const WideChar* text, const WideChar* set) {
  for (; *text != 0; text++)
    if (WideFindChar(set, *text) != nullptr) return text;
  return nullptr;
}

int64_t WideToNumber(const WideChar* text) {
  int64_t value = 0;
  // Accumulates in 64 bits up to the first non-digit; a leading sign gives 0.
  for (; *text >= '0' && *text <= '9'; text++) value = value * 10 + (*text - '0');
  return value;
}

const char* FindCharDbcs(const char* text, uint8_t value) {
  for (const char* p = text; *p != 0;) {
    if (LeadBytes().isMultiByte && IsLeadByte(uint8_t(*p))) {
      // A lead byte just before the terminator ends the scan instead of pairing with it, so
      // nothing past the terminator is read.
      if (p[1] == 0) break;
      p += 2;
      continue;
    }
    if (uint8_t(*p) == value) return p;
    p++;
  }
  return nullptr;
}

const char* FindLastCharDbcs(const char* text, uint8_t value) {
  const char* found = nullptr;
  for (const char* p = text; *p != 0;) {
    if (LeadBytes().isMultiByte && IsLeadByte(uint8_t(*p))) {
      if (p[1] == 0) break;
      p += 2;
      continue;
    }
    if (uint8_t(*p) == value) found = p;
    p++;
  }
  return found;
}

bool IsPlainAscii(const char* text) {
  for (; *text != 0; text++)
    if (uint8_t(*text) < 32 || uint8_t(*text) >= 128) return false;
  return true;
}

bool IsPlainAsciiW(const WideChar* text) {
  for (; *text != 0; text++)
    if (*text < 32 || *text >= 128) return false;
  return true;
}
