#pragma once
// The service blocks that belong to the file or folder before them on an NTFS
// volume: its security descriptor ("ACL") and its alternate data streams
// ("STM", one block per stream). Windows NT applies them through the system
// calls below; where files have neither (Linux, Windows 9x) the blocks are
// skipped without notice.
#include <cstddef>
#include <cstdint>

#include "support/wide.h"

struct ExtractOptions;
class ArchiveReader;

// Units of a stream path ("host:name") with its terminator.
constexpr size_t kStreamPathCapacity = 1026;

// Builds the path of a stream of `host` from the stream name kept in an "STM"
// header (UTF-16 units, low byte first, beginning with a colon; an odd last byte
// is ignored). A one-character host becomes ".\x", so that "x:" never names a
// drive. The part after the colon loses drive, share and parent references.
// False (the caller records exit code 3) when the name does not begin with a
// colon or the path would not fit `path` (kStreamPathCapacity units).
bool MakeStreamPath(const WideChar* host, const uint8_t* nameBytes, size_t nameByteCount, WideChar* path);

// The system calls the blocks are applied with; tests replace them.
struct NtfsCalls {
  // Writes `data` as the stream `streamPath` of `host`, the host's read-only
  // attribute lifted meanwhile and its times and attributes put back after;
  // a stream that cannot be written whole is removed. False when not written.
  bool (*writeStream)(const WideChar* host, const WideChar* streamPath, const void* data, size_t size);
  // Asks once per process for the privileges to restore security; true when
  // the audit list may be set.
  bool (*enableSecurityPrivileges)();
  // Applies a self-relative security descriptor with the kSecurity* parts.
  bool (*setSecurity)(const char* name, const WideChar* wideName, const void* descriptor, uint32_t parts);
};
constexpr uint32_t kSecurityOwner = 1, kSecurityGroup = 2, kSecurityAccessList = 4, kSecurityAuditList = 8;

// Null restores the system's calls.
void SetNtfsCallsForTest(const NtfsCalls* calls);

// For the service block the reader stands on, after the entry `name` (wide
// name or null) was extracted.
void ApplyServiceData(ArchiveReader& reader, const char* name, const WideChar* wideName);
