#pragma once
// What the Linux files of the platform layer share: names as the system takes
// them, Windows-style attributes from file modes, and file times as timespecs.
#include <sys/stat.h>
#include <time.h>

#include "platform/platform.h"

namespace platform {

// The name handed to the system: the UTF-8 form of the wide name when one is
// given, else the narrow name, with every "\" turned into "/". This is the one
// place where the module's "\" separators become Linux ones.
struct NativeName {
  char buffer[4096];
  const char* path;
  NativeName(const char* name, const WideChar* wideName);
};

// Windows-style attributes emulated on Linux: directory from the file type,
// read-only from the owner's write bit; the archive bit stands for "plain file".
uint32_t AttributesFromMode(mode_t mode);

timespec FileTimeToTimespec(uint64_t fileTime);

// Access and modification times for futimens/utimensat; absent ones are omitted.
void MakeTimes(timespec times[2], const uint64_t* access, const uint64_t* modification);

}  // namespace platform
