#pragma once
// The module calls only the wide form of the system's name functions: the
// archive's wide name when there is one, otherwise the 8-bit name converted
// from the ANSI code page, which is what the system's 8-bit functions do to it
// themselves. (Importing both forms of each function cost the module's import
// tables half a kilobyte.)
#include <windows.h>

#include "platform/platform.h"
#include "support/limits_and_versions.h"

namespace platform {

struct WideName {
  wchar_t text[kPathCapacity];
  // false when the name does not fit (the last error says the name is too
  // long, as the system's 8-bit functions say); text is empty then.
  bool valid;
  WideName(const char* name, const WideChar* wideName);
};

}  // namespace platform
