#pragma once
// Conversions between UTF-8 (the narrow code page on Linux) and UTF-16. They
// stand in for the system conversions of Windows: a result that does not fit in
// `capacity` units fails instead of being cut, and invalid input fails.
#include <cstddef>

#include "support/wide.h"

namespace platform {
bool Utf8ToUtf16(const char* text, WideChar* out, size_t capacity);
bool Utf16ToUtf8(const WideChar* text, char* out, size_t capacity);
}  // namespace platform
