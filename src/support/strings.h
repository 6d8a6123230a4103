#pragma once
// 8-bit string helpers of the module.
#include <cstdarg>
#include <cstddef>

// Formats like the system formatter (%s %d %u %c %x with width and precision).
// The output is cut to capacity - 1 bytes and to 1023 bytes at most (the limit of
// the system formatter); returns the length of the result.
int FormatString(char* out, size_t capacity, const char* format, ...);
int FormatStringV(char* out, size_t capacity, const char* format, va_list args);

// Copies at most capacity - 1 bytes and always terminates (nothing when capacity is 0).
void StrCopyTerminated(char* out, const char* text, size_t capacity);
