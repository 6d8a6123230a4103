// Linux files have no NTFS security descriptors or alternate streams: the
// blocks that carry them are skipped.
#include "platform/platform.h"

namespace platform {

bool HasNtfsFeatures() { return false; }
bool WriteFileStream(const WideChar*, const WideChar*, const void*, size_t) { return false; }
bool EnableSecurityPrivileges() { return false; }
bool SetFileSecurityData(const char*, const WideChar*, const void*, uint32_t) { return false; }

}  // namespace platform
