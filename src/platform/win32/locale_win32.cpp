// The user's number and date formats, from the user's locale settings.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/system_time_win32.h"

namespace platform {

// Only the first byte of the locale's separator is kept. A failed or empty setting gives a comma,
// since the returned length counts the terminator.
void GetThousandsSeparator(char* out, size_t capacity) {
  if (capacity < 2) return;
  char setting[8];
  out[0] = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, setting, sizeof setting) > 1 ? setting[0] : ',';
  out[1] = 0;
}

void FormatUserDateTime(const CalendarTime& time, char* out, size_t capacity) {
  if (capacity == 0) return;
  SYSTEMTIME st = ToSystemTime(time);
  out[0] = 0;
  int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, out, int(capacity));
  if (n <= 0 || size_t(n) >= capacity) return;
  // The returned count includes the terminator, so its place becomes the blank before the time; if
  // the time cannot be written, the date stands alone.
  out[n - 1] = ' ';
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, out + n, int(capacity - n)) <= 0)
    out[n - 1] = 0;
}

}  // namespace platform
