#pragma once
// A file time as local calendar fields plus the part below one second in 100 ns
// units; convertible to and from the system file time (100 ns since 1601 UTC)
// and the packed DOS date-time of the archive headers. Year 0 means "not set".
#include <cstdint>

class TimeStamp {
 public:
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  uint32_t remainder = 0;
  int32_t weekday = 0;
  int32_t dayOfYear = 0;

  bool IsSet() const { return year != 0; }
  void Clear() { year = 0; }
  void FromFileTime(uint64_t fileTime);
  uint64_t ToFileTime() const;
  uint64_t ToPacked64() const { return IsSet() ? ToFileTime() : 0; }
  bool Equals(const TimeStamp& other) const;
  bool IsLaterThan(const TimeStamp& other) const { return ToPacked64() > other.ToPacked64(); }
  bool IsNotEarlierThan(const TimeStamp& other) const { return IsLaterThan(other) || Equals(other); }
  uint32_t ToPackedDate() const;
  void FromPackedDate(uint32_t packed);
};

bool IsLeapYear(int year);

// For the platform's time setters, which take a null pointer for a time they
// leave as it is: `time` as a system file time in `*storage` and a pointer to
// it, or null when there is no time or it is not set.
const uint64_t* FileTimeToSet(const TimeStamp* time, uint64_t* storage);
