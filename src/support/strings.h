#pragma once
// 8-bit string helpers of the module. Equality tests give 0 for equal and -1
// otherwise (no ordering). The case-insensitive comparisons of names, which
// follow the user's locale, are with the path names (fs/path_names.h).
#include <cstdarg>
#include <cstddef>

// Formats in the style of the Windows format function (format_string.cpp): %s %c
// %d %i %u %x %X and %%, the flags '-', '0' and '#', width and precision, the
// sizes h, l, ll, I64 and z; no floating point. The output is cut to
// capacity - 1 bytes and to 1023 bytes at most (the limit of the Windows
// function); returns the length of the result.
int FormatString(char* out, size_t capacity, const char* format, ...);
int FormatStringV(char* out, size_t capacity, const char* format, va_list args);

// Copies at most capacity - 1 bytes and always terminates (nothing when capacity is 0).
void StrCopyTerminated(char* out, const char* text, size_t capacity);

// The length of text, counting at most n bytes. (The C library's strnlen is not
// in the Windows C library the module imports: MinGW would link a copy of its
// own, with unwind data that costs each Windows module a file section.)
size_t StrLengthN(const char* text, size_t n);

// 0 when both strings are equal byte for byte, -1 otherwise.
int StrEqual(const char* a, const char* b);
// The same over at most n bytes, stopping after a common terminator.
int StrEqualN(const char* a, const char* b, size_t n);

bool IsDigit(int c);
// Decimal value of the leading digits; 0 when there are none (no sign).
unsigned ParseNumber(const char* text);
