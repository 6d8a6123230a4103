#include "kovpack/entry_time.h"

#include "fs/time_stamp.h"

namespace kovpack {

EntryTime EntryTime::FromFileTime(uint64_t fileTime) {
  TimeStamp stamp;
  stamp.FromFileTime(fileTime);
  EntryTime time;
  if (!stamp.IsSet()) return time;
  time.year = stamp.year;
  time.month = stamp.month;
  time.day = stamp.day;
  time.hour = stamp.hour;
  time.minute = stamp.minute;
  time.second = stamp.second;
  time.remainder = stamp.remainder;
  return time;
}

EntryTime ClampToDosRange(const EntryTime& time) {
  if (!time.IsSet() || time.year < 1980) return EntryTime{1980, 1, 1, 0, 0, 0, 0};
  if (time.year > 2107) return EntryTime{2107, 12, 31, 23, 59, 59, 0};
  return time;
}

uint32_t ToDosTime(const EntryTime& time) {
  EntryTime t = ClampToDosRange(time);
  // Year minus 1980 fills bits 25-31, so 2107 gives 127, the largest 7-bit value; the second is
  // halved, dropping the odd second.
  return uint32_t(t.year - 1980) << 25 | uint32_t(t.month) << 21 | uint32_t(t.day) << 16 | uint32_t(t.hour) << 11 |
         uint32_t(t.minute) << 5 | uint32_t(t.second / 2);
}

namespace {

// Fewest bytes that hold the remainder exactly: the stored bytes are the top
// bytes of a 24-bit value, so trailing zero bytes can be left out.
int RemainderByteCount(uint32_t remainder) {
  if (remainder == 0) return 0;
  if ((remainder & 0xFFFF) == 0) return 1;
  if ((remainder & 0xFF) == 0) return 2;
  return 3;
}

// The 4-bit description of one time: present, odd second, remainder length.
unsigned TimeNibble(const EntryTime& time) {
  return 0x8 | (time.second % 2 != 0 ? 0x4 : 0) | unsigned(RemainderByteCount(time.remainder));
}

void PutRemainder(Bytes& out, uint32_t remainder) {
  int count = RemainderByteCount(remainder);
  // The kept bytes are written lowest first from the top of the 24-bit value: 0x123400 keeps two
  // bytes and writes 0x34, then 0x12.
  for (int j = 0; j < count; j++) PutU8(out, uint8_t(remainder >> (8 * (j + 3 - count))));
}

}  // namespace

Bytes EncodeExtendedTimes(const EntryTimes& times) {
  EntryTime mtime = ClampToDosRange(times.mtime);
  const EntryTime* others[3] = {&times.ctime, &times.atime, &times.arctime};
  bool mtimeNeedsMore = mtime.second % 2 != 0 || mtime.remainder != 0;
  bool anyOther = times.ctime.IsSet() || times.atime.IsSet() || times.arctime.IsSet();
  if (!mtimeNeedsMore && !anyOther) return {};

  uint16_t word = 0;
  Bytes data;
  if (mtimeNeedsMore) {
    word |= uint16_t(TimeNibble(mtime) << 12);
    PutRemainder(data, mtime.remainder);
  }
  for (int i = 0; i < 3; i++) {
    if (!others[i]->IsSet()) continue;
    EntryTime t = ClampToDosRange(*others[i]);
    // Index 0, the creation time, takes bits 8-11, access bits 4-7 and archiving bits 0-3.
    word |= uint16_t(TimeNibble(t) << ((2 - i) * 4));
    PutU32(data, ToDosTime(t));
    PutRemainder(data, t.remainder);
  }
  Bytes out;
  PutU16(out, word);
  PutBytes(out, data);
  return out;
}

}  // namespace kovpack
