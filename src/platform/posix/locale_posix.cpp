// The user's number and date formats, from the locale the environment names.
#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"

namespace platform {

namespace {

// The environment's locale for numbers and times; the C locale when it names
// none that is installed.
locale_t UserLocale() {
  static locale_t locale = [] {
    locale_t made = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", locale_t(0));
    return made != locale_t(0) ? made : newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "C", locale_t(0));
  }();
  return locale;
}

void CopyText(const char* text, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t n = std::strlen(text);
  if (n >= capacity) n = capacity - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
}

}  // namespace

void GetThousandsSeparator(char* out, size_t capacity) {
  const char* separator = nl_langinfo_l(THOUSEP, UserLocale());
  CopyText(separator != nullptr && separator[0] != 0 ? separator : ",", out, capacity);
}

void FormatUserDateTime(const CalendarTime& time, char* out, size_t capacity) {
  if (capacity == 0) return;
  tm fields = CalendarToTm(time);
  fields.tm_wday = time.weekday;
  fields.tm_isdst = -1;
  // The C locale's short date has a two-digit year and puts the month first:
  // without a locale of their own, users get the unambiguous form.
  const char* dateFormat = nl_langinfo_l(D_FMT, UserLocale());
  bool plain = dateFormat == nullptr || std::strcmp(dateFormat, "%m/%d/%y") == 0;
  if (strftime_l(out, capacity, plain ? "%Y-%m-%d %H:%M" : "%x %H:%M", &fields, UserLocale()) == 0) out[0] = 0;
}

}  // namespace platform
