// The module's own formatter in the style of the Windows format function: no
// floating point, no locale, no %n. It costs under 2 KB of code where the C
// runtime's printf family, with its floating-point conversions and locale
// machinery, cost about 24 KB of the 32-bit Windows module.
#include <cstdint>
#include <cstring>

#include "support/strings.h"
#include "support/wide_division.h"

namespace {

// The Windows format function writes at most 1024 bytes with the terminator.
constexpr size_t kFormatLimit = 1024;
// Widths and precisions beyond the output limit change nothing but could overflow.
constexpr int kLargestWidth = int(kFormatLimit);

// Keeps the first capacity - 1 bytes of everything put; the rest is dropped.
struct FormatOutput {
  char* text;
  size_t capacity;
  size_t length = 0;

  void Put(char c) {
    if (length + 1 < capacity) text[length++] = c;
  }
  void Put(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) Put(bytes[i]);
  }
  void Repeat(char c, int count) {
    for (; count > 0; count--) Put(c);
  }
};

struct FieldSpec {
  bool leftAlign = false;
  bool zeroPad = false;
  bool alternate = false;  // '#': hexadecimal numbers get 0x
  int width = 0;
  int precision = -1;      // none
};

// Writes prefix, leading zeros and body, padded to the field's width.
void PutField(FormatOutput& out, const FieldSpec& spec, const char* prefix, int zeros, const char* body,
              size_t bodyLength) {
  size_t prefixLength = std::strlen(prefix);
  int used = int(prefixLength + bodyLength) + zeros;
  int padding = spec.width > used ? spec.width - used : 0;
  // Zero padding only where no precision sets the number of digits, as in C.
  bool padWithZeros = spec.zeroPad && !spec.leftAlign && spec.precision < 0;
  if (!spec.leftAlign && !padWithZeros) out.Repeat(' ', padding);
  out.Put(prefix, prefixLength);
  if (padWithZeros) out.Repeat('0', padding);
  out.Repeat('0', zeros);
  out.Put(body, bodyLength);
  if (spec.leftAlign) out.Repeat(' ', padding);
}

void PutNumber(FormatOutput& out, FieldSpec spec, uint64_t magnitude, bool negative, char conversion) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* first = end;
  unsigned base = conversion == 'x' || conversion == 'X' ? 16 : 10;
  const char* digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  for (uint64_t rest = magnitude; rest != 0;) {
    uint32_t digit;
    rest = DivideWide(rest, base, &digit);
    *--first = digitSet[digit];
  }
  size_t count = size_t(end - first);
  // At least one digit, unless a precision of 0 asks for none with the value 0.
  int minimumDigits = spec.precision >= 0 ? spec.precision : 1;
  int zeros = minimumDigits > int(count) ? minimumDigits - int(count) : 0;
  const char* prefix = negative ? "-" : "";
  if (spec.alternate && base == 16 && magnitude != 0) prefix = conversion == 'X' ? "0X" : "0x";
  PutField(out, spec, prefix, zeros, first, count);
}

// Reads a run of digits as a number, capped to kLargestWidth.
int ReadCount(const char*& p) {
  int value = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (value < kLargestWidth) value = value * 10 + (*p - '0');
  return value < kLargestWidth ? value : kLargestWidth;
}

}  // namespace

int FormatStringV(char* out, size_t capacity, const char* format, va_list args) {
  if (capacity == 0) return 0;
  FormatOutput output{out, capacity < kFormatLimit ? capacity : kFormatLimit};
  for (const char* p = format; *p != 0; p++) {
    if (*p != '%') {
      output.Put(*p);
      continue;
    }
    const char* start = p++;
    FieldSpec spec;
    for (;; p++) {
      if (*p == '-') spec.leftAlign = true;
      else if (*p == '0') spec.zeroPad = true;
      else if (*p == '#') spec.alternate = true;
      else break;
    }
    spec.width = ReadCount(p);
    if (*p == '.') {
      p++;
      spec.precision = ReadCount(p);
    }
    // Size: h (short), l (long), ll and I64 (64 bits), z and I (size_t).
    enum class Size { Int, Short, Long, LongLong, SizeT } size = Size::Int;
    if (*p == 'h') {
      size = Size::Short;
      p++;
    } else if (p[0] == 'l' && p[1] == 'l') {
      size = Size::LongLong;
      p += 2;
    } else if (*p == 'l') {
      size = Size::Long;
      p++;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      size = Size::LongLong;
      p += 3;
    } else if (*p == 'z' || *p == 'I') {
      size = Size::SizeT;
      p++;
    }
    char conversion = *p;
    switch (conversion) {
      case 'd':
      case 'i': {
        int64_t value = size == Size::LongLong ? va_arg(args, long long)
                        : size == Size::Long   ? va_arg(args, long)
                        : size == Size::SizeT  ? int64_t(va_arg(args, ptrdiff_t))
                                               : va_arg(args, int);
        if (size == Size::Short) value = short(value);
        uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
        PutNumber(output, spec, magnitude, value < 0, conversion);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint64_t value = size == Size::LongLong ? va_arg(args, unsigned long long)
                         : size == Size::Long   ? va_arg(args, unsigned long)
                         : size == Size::SizeT  ? va_arg(args, size_t)
                                                : va_arg(args, unsigned);
        if (size == Size::Short) value = uint16_t(value);
        PutNumber(output, spec, value, false, conversion);
        break;
      }
      case 'c': {
        char c = char(va_arg(args, int));
        spec.zeroPad = false;
        PutField(output, spec, "", 0, &c, 1);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        size_t length = spec.precision >= 0 ? StrLengthN(text, size_t(spec.precision)) : std::strlen(text);
        spec.zeroPad = false;
        PutField(output, spec, "", 0, text, length);
        break;
      }
      case '%':
        output.Put('%');
        break;
      case 0:
        // A lone '%' at the end is written as it is.
        output.Put(start, size_t(p - start));
        p--;
        break;
      default:
        // An unknown conversion is copied, with its flags, as text; it takes no argument.
        output.Put(start, size_t(p + 1 - start));
        break;
    }
  }
  output.text[output.length] = 0;
  return int(output.length);
}

int FormatString(char* out, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatStringV(out, capacity, format, args);
  va_end(args);
  return n;
}
