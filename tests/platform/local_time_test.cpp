#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/platform.h"

namespace {

constexpr int64_t kEpochDifference = 11644473600LL;
constexpr uint64_t kTicksPerSecond = 10000000ULL;

// Switches the process to time zone `zone` while it lives.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (hadOld_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

long OffsetAt(time_t moment) {
  tm local;
  localtime_r(&moment, &local);
  return local.tm_gmtoff;
}

}  // namespace

// Local calendar times become the moments mktime gives them, in zones with
// daylight saving (both hemispheres, half-hour shifts) and without, except in
// the hours around a clock change, where a reading may name two moments or none.
TEST(LocalTime, CalendarToFileTimeAgreesWithMktime) {
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata",
                           "XST-5:45"}) {
    TimeZone timeZone(zone);
    std::mt19937 random(21);
    for (int i = 0; i < 3000; i++) {
      // 1980 to 2040
      time_t moment = time_t(315532800 + int64_t(random() % 1893456000u));
      tm fields;
      localtime_r(&moment, &fields);
      if (OffsetAt(moment - 7200) != OffsetAt(moment + 7200)) continue;
      platform::CalendarTime calendar = {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                                         fields.tm_min,         fields.tm_sec,       0};
      tm forMktime = fields;
      forMktime.tm_isdst = -1;
      time_t expected = mktime(&forMktime);
      ASSERT_EQ(expected, moment);

      uint64_t fileTime = 0;
      ASSERT_TRUE(platform::LocalCalendarToFileTime(calendar, 1234, &fileTime)) << zone;
      ASSERT_EQ(fileTime, uint64_t(moment + kEpochDifference) * kTicksPerSecond + 1234)
          << zone << " " << asctime(&fields);
    }
  }
}

// In the hour a clock change repeats, the reading still names one of its two
// moments; in the hour it skips, the result stays within that hour's shift.
TEST(LocalTime, ClockChangeHoursGiveANearbyMoment) {
  TimeZone timeZone("Europe/Berlin");
  // 2021-10-31 02:30 happened twice; 2021-03-28 02:30 never happened.
  uint64_t repeated = 0, skipped = 0;
  ASSERT_TRUE(platform::LocalCalendarToFileTime({2021, 10, 31, 2, 30, 0, 0}, 0, &repeated));
  int64_t repeatedSeconds = int64_t(repeated / kTicksPerSecond) - kEpochDifference;
  EXPECT_TRUE(repeatedSeconds == 1635640200 || repeatedSeconds == 1635643800) << repeatedSeconds;
  ASSERT_TRUE(platform::LocalCalendarToFileTime({2021, 3, 28, 2, 30, 0, 0}, 0, &skipped));
  int64_t skippedSeconds = int64_t(skipped / kTicksPerSecond) - kEpochDifference;
  // 01:30 and 00:30 UTC are 02:30 read in winter and in summer time.
  EXPECT_TRUE(skippedSeconds == 1616895000 || skippedSeconds == 1616891400) << skippedSeconds;
}
