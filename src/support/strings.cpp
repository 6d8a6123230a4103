/*
 * Bounded copy, bounded length, byte-wise equality and decimal parsing over 8-bit strings, built
 * on the C library.
 */
#include "support/strings.h"

#include <cstring>

void StrCopyTerminated(char* out, const char* text, size_t capacity) {
  if (capacity == 0) return;
  size_t n = std::strlen(text);
  // memmove lets out and text overlap; capacity 4 with text "abcdef" gives "abc" and a terminator.
  if (n > capacity - 1) n = capacity - 1;
  std::memmove(out, text, n);
  out[n] = 0;
}

int StrEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 0 : -1; }

size_t StrLengthN(const char* text, size_t n) {
  size_t length = 0;
  while (length < n && text[length] != 0) length++;
  return length;
}

int StrEqualN(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n) == 0 ? 0 : -1; }

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

unsigned ParseNumber(const char* text) {
  unsigned value = 0;
  // Stops at the first non-digit, so "12ab" gives 12 and "-5" gives 0.
  for (; IsDigit(*text); text++) value = value * 10 + unsigned(*text - '0');
  return value;
}
