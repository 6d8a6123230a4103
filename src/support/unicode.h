#pragma once
// Wide (UTF-16) and narrow strings: UTF-16 to and from little-endian byte pairs,
// the one UTF-8 decoder of the module, the wide-string functions, and the
// lead-byte table that lets 8-bit string functions step over double-byte
// characters. The conversions of the system's code pages are the platform's
// (platform::AnsiToWide and the others).
#include <cstddef>
#include <cstdint>

#include "support/wide.h"

// Lead bytes of the ANSI code page. Set once at start-up from the system's
// (platform::GetLeadBytes); until then (and on single-byte code pages) every
// character is one byte.
struct LeadByteTable {
  bool isLead[256];
  bool isMultiByte;
};

void SetLeadBytes(const bool leadBytes[256], bool isMultiByte);
const LeadByteTable& LeadBytes();
inline bool IsLeadByte(uint8_t byte) { return LeadBytes().isLead[byte]; }

// Each unit as two bytes, low byte first, including the terminator; stops after
// the terminator or after `maxUnits` units.
void WideToBytesLE(const WideChar* text, uint8_t* out, size_t maxUnits);
// Byte pairs, low byte first, as units; stops after a zero unit or after
// `maxUnits` units (no terminator is added then).
void BytesLEToWide(const uint8_t* bytes, WideChar* out, size_t maxUnits);

// Decodes the UTF-8 character at the head of `text`, of which at most
// `available` bytes may be read, into `codePoint`. Returns its length in bytes
// (1 to 4), or 0 when the bytes there are not one: a stray continuation byte, a
// five- or six-byte form, a cut sequence or a value above 0x10FFFF. A terminator
// is never a continuation byte, so a zero-terminated text may be given with
// SIZE_MAX. Overlong forms and surrogate values come out as they are written;
// a caller that must refuse them checks the value against the length. This is
// the module's one UTF-8 decoder.
int DecodeUtf8Char(const uint8_t* text, size_t available, uint32_t* codePoint);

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
