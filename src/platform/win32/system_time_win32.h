#pragma once
// A calendar time as the system's SYSTEMTIME (milliseconds zero). The day of
// the week is carried along; the conversions to file time ignore it.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

inline SYSTEMTIME ToSystemTime(const CalendarTime& time) {
  SYSTEMTIME st = {};
  st.wYear = WORD(time.year);
  st.wMonth = WORD(time.month);
  st.wDay = WORD(time.day);
  st.wHour = WORD(time.hour);
  st.wMinute = WORD(time.minute);
  st.wSecond = WORD(time.second);
  st.wDayOfWeek = WORD(time.weekday);
  return st;
}

}  // namespace platform
