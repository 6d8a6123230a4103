#pragma once
// Wide (UTF-16) and narrow strings: the conversions between the ANSI code page
// and UTF-16, UTF-16 to and from little-endian byte pairs, the UTF-8 decoder for
// names stored in UTF-8, the wide-string functions, and the lead-byte table that
// lets 8-bit string functions step over double-byte characters.
#include <cstddef>
#include <cstdint>

#include "support/wide.h"

// Lead bytes of the ANSI code page. Built once at start-up; until then (and on
// single-byte code pages) every character is one byte.
struct LeadByteTable {
  bool isLead[256];
  bool isMultiByte;
};

void InitLeadByteTable();
// Replaces the table (InitLeadByteTable uses it with the system's lead bytes).
void SetLeadBytes(const bool leadBytes[256], bool isMultiByte);
const LeadByteTable& LeadBytes();
inline bool IsLeadByte(uint8_t byte) { return LeadBytes().isLead[byte]; }

// System conversions of the ANSI code page, whole string including the
// terminator. A result that does not fit in `capacity` fails.
bool AnsiToWide(const char* text, WideChar* out, size_t capacity);
bool WideToAnsi(const WideChar* text, char* out, size_t capacity);

// Each unit as two bytes, low byte first, including the terminator; stops after
// the terminator or after `maxUnits` units.
void WideToBytesLE(const WideChar* text, uint8_t* out, size_t maxUnits);
// Byte pairs, low byte first, as units; stops after a zero unit or after
// `maxUnits` units (no terminator is added then).
void BytesLEToWide(const uint8_t* bytes, WideChar* out, size_t maxUnits);

// Decodes UTF-8 into at most capacity - 1 units and a terminator. Decoding stops
// at an invalid sequence, a code point above 0x10FFFF or when the next character
// does not fit; what was decoded up to there stays. Returns the units written.
size_t Utf8ToWide(const char* text, WideChar* out, size_t capacity);

size_t WideLength(const WideChar* text);
WideChar* WideCopy(WideChar* out, const WideChar* text);
// Copies up to and including the terminator, but at most n units; no terminator
// is added when it stops at n.
WideChar* WideCopyN(WideChar* out, const WideChar* text, size_t n);
WideChar* WideAppend(WideChar* out, const WideChar* text);
const WideChar* WideFindChar(const WideChar* text, WideChar unit);
const WideChar* WideFindLastChar(const WideChar* text, WideChar unit);
const WideChar* WideFindAnyOf(const WideChar* text, const WideChar* set);
// Decimal digits from the start up to the first other unit; 0 when there are none.
int64_t WideToNumber(const WideChar* text);

// The next character of an 8-bit string: a lead byte and its trail byte are one.
inline const char* NextChar(const char* p) {
  if (LeadBytes().isMultiByte && IsLeadByte(uint8_t(*p)) && p[1] != 0) return p + 2;
  return p + 1;
}
inline char* NextChar(char* p) { return const_cast<char*>(NextChar(static_cast<const char*>(p))); }

// First or last single-byte character equal to `value`, or null. The trail byte
// of a double-byte character never matches.
const char* FindCharDbcs(const char* text, uint8_t value);
const char* FindLastCharDbcs(const char* text, uint8_t value);
inline char* FindCharDbcs(char* text, uint8_t value) {
  return const_cast<char*>(FindCharDbcs(static_cast<const char*>(text), value));
}
inline char* FindLastCharDbcs(char* text, uint8_t value) {
  return const_cast<char*>(FindLastCharDbcs(static_cast<const char*>(text), value));
}

// True when every character lies between 32 and 127 (also for the empty string).
bool IsPlainAscii(const char* text);
bool IsPlainAsciiW(const WideChar* text);
