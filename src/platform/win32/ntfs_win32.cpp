// Security descriptors and alternate data streams of NTFS files (NT family only).
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/wide_name_win32.h"

namespace platform {

namespace {

const wchar_t* AsWide(const WideChar* text) { return reinterpret_cast<const wchar_t*>(text); }

bool privilegesTried = false;
bool canSetAuditing = false;

// True when the system really granted the privilege (the call also succeeds
// when it grants nothing, and says so only through the last error).
bool EnablePrivilege(HANDLE token, const char* name) {
  TOKEN_PRIVILEGES privileges;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) return false;
  return AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == 0;
}

}  // namespace

bool HasNtfsFeatures() { return IsNtPlatform(); }

bool WriteFileStream(const WideChar* host, const WideChar* streamPath, const void* data, size_t size) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  bool found = GetFileAttributesExW(AsWide(host), GetFileExInfoStandard, &info) != 0;
  if (found && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(AsWide(host), info.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  bool written = false;
  HANDLE stream = CreateFileW(AsWide(streamPath), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (stream != INVALID_HANDLE_VALUE) {
    DWORD count = 0;
    written = size == 0 || (::WriteFile(stream, data, DWORD(size), &count, nullptr) && count == size);
    CloseHandle(stream);
    if (!written) DeleteFileW(AsWide(streamPath));
  }
  if (found) {
    // Writing a stream counts as a change of the host: its times go back.
    HANDLE file = CreateFileW(AsWide(host), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      SetFileTime(file, &info.ftCreationTime, &info.ftLastAccessTime, &info.ftLastWriteTime);
      CloseHandle(file);
    }
    SetFileAttributesW(AsWide(host), info.dwFileAttributes);
  }
  return written;
}

bool EnableSecurityPrivileges() {
  if (privilegesTried) return canSetAuditing;
  privilegesTried = true;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  canSetAuditing = EnablePrivilege(token, "SeSecurityPrivilege");
  EnablePrivilege(token, "SeRestorePrivilege");
  CloseHandle(token);
  return canSetAuditing;
}

bool SetFileSecurityData(const char* name, const WideChar* wideName, const void* descriptor, uint32_t parts) {
  PSECURITY_DESCRIPTOR security = const_cast<void*>(descriptor);
  WideName wide(name, wideName);
  return wide.valid && SetFileSecurityW(wide.text, parts, security) != 0;
}

}  // namespace platform
