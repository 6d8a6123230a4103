#pragma once
// Entry times as the headers keep them: local calendar fields with a remainder
// below one second in 100 ns units. The fixed part of a file header holds the
// modification time as a DOS date-time (two-second steps); the extended-time
// field adds the odd second, the remainder, and the creation, access and
// archiving times.
#include <cstdint>

#include "kovpack/byte_writer.h"

namespace kovpack {

struct EntryTime {
  int year = 0;  // 0: not set
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  uint32_t remainder = 0;  // 100 ns units, below 10,000,000

  bool IsSet() const { return year != 0; }
  bool operator==(const EntryTime&) const = default;
  // A local time from a system file time (100 ns units since 1601-01-01 UTC),
  // converted with the same time-zone rules the module uses to convert back.
  static EntryTime FromFileTime(uint64_t fileTime);
};

// The DOS date-time of a time (seconds rounded down to even). Times before
// 1980 or after 2107 cannot be expressed and are clamped to the nearest end of
// that range; an unset time gives 1980-01-01 00:00:00.
uint32_t ToDosTime(const EntryTime& time);

// The time as the DOS form can carry it, clamped like ToDosTime, keeping the
// odd second and the remainder when the time was in range.
EntryTime ClampToDosRange(const EntryTime& time);

struct EntryTimes {
  EntryTime mtime, ctime, atime, arctime;
};

// The extended-time field for these times, or nothing when the DOS form of the
// modification time says all there is (no odd second, no remainder, no other
// time). mtime's part carries no DOS time of its own: it refines the header's.
Bytes EncodeExtendedTimes(const EntryTimes& times);

}  // namespace kovpack
