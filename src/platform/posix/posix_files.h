#pragma once
// What the Linux file functions share: how a module name becomes a Linux
// path, the attribute word made from a file mode, file and calendar times.
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/posix/utf8.h"
#include "support/wide.h"

namespace platform {

// The fields of a calendar time in the C library's form (no weekday, no
// daylight-saving flag: the callers set what they need).
inline tm CalendarToTm(const CalendarTime& time) {
  tm fields = {};
  fields.tm_year = time.year - 1900;
  fields.tm_mon = time.month - 1;
  fields.tm_mday = time.day;
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  fields.tm_sec = time.second;
  return fields;
}

// The name handed to the system: the UTF-8 form of the wide name when one is
// given, else the narrow name, with every "\" turned into "/". This is the one
// place where the module's "\" separators become Linux ones.
struct NativeName {
  char buffer[4096];
  const char* path;
  NativeName(const char* name, const WideChar* wideName) {
    buffer[0] = 0;
    if (wideName == nullptr || wideName[0] == 0 || !Utf16ToUtf8(wideName, buffer, sizeof buffer)) {
      if (name == nullptr || strlen(name) >= sizeof buffer) name = "";
      strcpy(buffer, name);
    }
    for (char* p = buffer; *p != 0; p++)
      if (*p == '\\') *p = '/';
    path = buffer;
  }
};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

// Windows-style attributes emulated on Linux: directory from the file type,
// read-only from the owner's write bit; the archive bit stands for "plain file".
inline uint32_t AttributesFromMode(mode_t mode) {
  uint32_t attr = S_ISDIR(mode) ? kAttrDirectory : kAttrArchive;
  if ((mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  return attr;
}

inline uint64_t TimespecToFileTime(const timespec& ts) {
  return uint64_t((int64_t(ts.tv_sec) + kEpochDifference) * kTicksPerSecond + ts.tv_nsec / 100);
}

timespec FileTimeToTimespec(uint64_t fileTime);

// Access and modification times for futimens/utimensat; absent ones are omitted.
void MakeTimes(timespec times[2], const uint64_t* access, const uint64_t* modification);

}  // namespace platform
