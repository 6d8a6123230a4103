/*
 * Converts a TimeStamp between the system file time and local calendar fields through the
 * platform, and between those fields and the 32-bit packed DOS form. FromFileTime also derives
 * dayOfYear and the sub-second remainder; ToFileTime hands the fields and that remainder back to
 * the platform. FileTimeToSet adapts an optional TimeStamp to the platform's setters.
 */
#include "fs/time_stamp.h"

#include "platform/platform.h"
#include "support/wide_division.h"

namespace {
// Index 0 is unused so that months index directly. February is 28, and the leap day is added
// separately.
const int kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

void TimeStamp::FromFileTime(uint64_t fileTime) {
  platform::CalendarTime local;
  uint64_t localFileTime = 0;
  if (!platform::FileTimeToLocalCalendar(fileTime, &local, &localFileTime)) {
    // A failed conversion only marks the stamp unset (year 0); the other fields keep their old
    // values.
    Clear();
    return;
  }
  year = local.year;
  month = local.month;
  day = local.day;
  hour = local.hour;
  minute = local.minute;
  second = local.second;
  weekday = local.weekday;
  // Zero-based: 1 March of a leap year gives 0 + 31 + 28 + 1 = 60.
  dayOfYear = day - 1;
  for (int m = 1; m < month && m <= 12; m++) dayOfYear += kDaysPerMonth[m];
  if (month > 2 && IsLeapYear(year)) dayOfYear++;
  // The part below one second, as the distance from the whole second.
  DivideWide(localFileTime, 10000000u, &remainder);
}

uint64_t TimeStamp::ToFileTime() const {
  platform::CalendarTime fields = {year, month, day, hour, minute, second, 0};
  uint64_t fileTime = 0;
  // 0 when the platform cannot convert the fields.
  if (!platform::LocalCalendarToFileTime(fields, remainder, &fileTime)) return 0;
  return fileTime;
}

const uint64_t* FileTimeToSet(const TimeStamp* time, uint64_t* storage) {
  if (time == nullptr || !time->IsSet()) return nullptr;
  *storage = time->ToFileTime();
  return storage;
}

bool TimeStamp::Equals(const TimeStamp& other) const {
  return year == other.year && month == other.month && day == other.day && hour == other.hour &&
         minute == other.minute && second == other.second && remainder == other.remainder;
}

uint32_t TimeStamp::ToPackedDate() const {
  // From high to low bits: year - 1980 in 7 bits, month 4, day 5, hour 5, minute 6, and seconds
  // halved in the low 5. Odd seconds and the remainder are lost.
  return (uint32_t(year - 1980) << 25) | (uint32_t(month) << 21) | (uint32_t(day) << 16) | (uint32_t(hour) << 11) |
         (uint32_t(minute) << 5) | uint32_t(second / 2);
}

void TimeStamp::FromPackedDate(uint32_t packed) {
  // Undoes ToPackedDate and zeroes the remainder; weekday and dayOfYear are left as they were.
  second = int32_t(packed & 0x1F) * 2;
  minute = int32_t((packed >> 5) & 0x3F);
  hour = int32_t((packed >> 11) & 0x1F);
  day = int32_t((packed >> 16) & 0x1F);
  month = int32_t((packed >> 21) & 0x0F);
  year = int32_t(packed >> 25) + 1980;
  remainder = 0;
}
