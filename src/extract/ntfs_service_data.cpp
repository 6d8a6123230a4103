/*
 * Applies the service blocks that follow an extracted entry: the name in the reader's current
 * service header picks the security or the stream handler, and each handler unpacks the block's
 * data through ReadServiceData before making one call of the chosen NtfsCalls table. Calls
 * installed for tests replace the system's; without NTFS features nothing is applied.
 */
#include "extract/ntfs_service_data.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "archive/service_data.h"
#include "errors/error_state.h"
#include "fs/path_names.h"
#include "platform/platform.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace {

const NtfsCalls kSystemCalls = {platform::WriteFileStream, platform::EnableSecurityPrivileges,
                                platform::SetFileSecurityData};
const NtfsCalls* testCalls = nullptr;

// Test calls are used even on a system without NTFS features.
const NtfsCalls* Calls() {
  if (testCalls != nullptr) return testCalls;
  return platform::HasNtfsFeatures() ? &kSystemCalls : nullptr;
}

// A descriptor the system rejects records a warning and shows nothing.
void ApplySecurity(const NtfsCalls& calls, ArchiveReader& reader, const char* name, const WideChar* wideName) {
  GrowableArray<uint8_t> descriptor;
  // An empty descriptor is passed over without a warning.
  if (!ReadServiceData(reader, &descriptor, nullptr) || descriptor.empty()) return;
  uint32_t parts = kSecurityOwner | kSecurityGroup | kSecurityAccessList;
  // The audit list is added only when the privileges were granted.
  if (calls.enableSecurityPrivileges()) parts |= kSecurityAuditList;
  if (!calls.setSecurity(name, wideName, descriptor.data(), parts)) RecordError(EXIT_WARNING);
}

void ExtractStream(const NtfsCalls& calls, ArchiveReader& reader, const char* name, const WideChar* wideName) {
  WideChar host[kPathCapacity];
  // A wide name is used as it is; otherwise the narrow name is converted, and one that cannot be
  // converted skips the stream without a report.
  if (wideName != nullptr && wideName[0] != 0) {
    std::memcpy(host, wideName, (WideLength(wideName) + 1) * sizeof(WideChar));
  } else if (!platform::AnsiToWide(name, host, kPathCapacity)) {
    return;
  }
  WideChar path[kStreamPathCapacity];
  // The stream name comes from the service header itself, not from the block's packed data.
  const GrowableArray<uint8_t>& streamName = reader.serviceHeader.serviceData;
  if (!MakeStreamPath(host, streamName.data(), streamName.size(), path)) {
    RecordError(EXIT_CRC);
    return;
  }
  // The data is unpacked before the stream is made: data that fails never
  // leaves a partial stream behind.
  GrowableArray<uint8_t> data;
  if (!ReadServiceData(reader, &data, nullptr)) return;
  if (!calls.writeStream(host, path, data.data(), data.size())) {
    char shown[kPathCapacity];
    // The report names the stream path when it converts to narrow text, else the entry.
    if (!platform::WideToAnsi(path, shown, sizeof shown)) StrCopyTerminated(shown, name, sizeof shown);
    ReportCreateError(shown);
    RecordError(EXIT_CREATE);
  }
}

}  // namespace

bool MakeStreamPath(const WideChar* host, const uint8_t* nameBytes, size_t nameByteCount, WideChar* path) {
  size_t length = 0;
  // Host "a" with the name ":s" gives ".\a:s", five units plus the terminator.
  if (host[0] != 0 && host[1] == 0) {
    path[length++] = '.';
    path[length++] = '\\';
  }
  size_t hostLength = WideLength(host);
  size_t units = nameByteCount / 2;
  // The size is checked before any copy; ">=" keeps one unit for the terminator.
  if (length + hostLength + units >= kStreamPathCapacity) return false;
  std::memcpy(path + length, host, hostLength * sizeof(WideChar));
  length += hostLength;
  if (units == 0) return false;
  BytesLEToWide(nameBytes, path + length, units);
  path[length + units] = 0;
  // The first unit after the host must be the colon.
  if (path[length] != ':') return false;
  // Cleaned in place, starting just after the colon.
  SafeRelativePathW(path + length + 1, path + length + 1);
  return true;
}

void SetNtfsCallsForTest(const NtfsCalls* calls) { testCalls = calls; }

void ApplyServiceData(ArchiveReader& reader, const char* name, const WideChar* wideName) {
  // Null calls (no NTFS features and no test calls) leave the block without reading its data.
  const NtfsCalls* calls = Calls();
  if (calls == nullptr) return;
  const char* block = reader.serviceHeader.name;
  if (StrEqual(block, "ACL") == 0) ApplySecurity(*calls, reader, name, wideName);
  if (StrEqual(block, "STM") == 0) ExtractStream(*calls, reader, name, wideName);
}
