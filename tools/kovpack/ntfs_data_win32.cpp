// Security descriptors and alternate data streams read from NTFS, for the
// Windows build of kovpack.
#include <windows.h>

#include <optional>

#include "kovpack/entry_name.h"
#include "kovpack/ntfs_data.h"
#include "kovpack/packer.h"

namespace kovpack {

namespace {

namespace fs = std::filesystem;
using Warn = std::function<void(const std::string&)>;

std::string Display(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string ErrorText(DWORD error) { return "system error " + std::to_string(error); }

// The audit list (SACL) can be read only with the security privilege, asked for
// once per run; true when the system granted it.
bool AuditListReadable() {
  static const bool granted = [] {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // AdjustTokenPrivileges succeeds without granting; the last error tells.
    bool ok = LookupPrivilegeValueW(nullptr, L"SeSecurityPrivilege", &privileges.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return ok;
  }();
  return granted;
}

// The file's security descriptor in self-relative form, as the installer
// applies it: owner, group, access list and, when readable, the audit list.
std::optional<Bytes> ReadSecurityDescriptor(const fs::path& path, const Warn& warn) {
  SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (AuditListReadable()) wanted |= SACL_SECURITY_INFORMATION;
  Bytes descriptor;
  DWORD needed = 0;
  while (!GetFileSecurityW(path.c_str(), wanted, descriptor.empty() ? nullptr : descriptor.data(),
                           DWORD(descriptor.size()), &needed)) {
    DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor.size()) {
      warn("stored " + Display(path) + " without its security data: " + ErrorText(error));
      return std::nullopt;
    }
    descriptor.resize(needed);
  }
  if (descriptor.empty() || !IsValidSecurityDescriptor(descriptor.data())) {
    warn("stored " + Display(path) + " without its security data: the system gave no valid descriptor");
    return std::nullopt;
  }
  descriptor.resize(GetSecurityDescriptorLength(descriptor.data()));
  return descriptor;
}

// Errors that mean the file system keeps no streams for this file.
bool MeansNoStreams(DWORD error) {
  return error == ERROR_HANDLE_EOF || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

// The alternate data streams of a file or folder, each read from "path:name".
std::vector<StreamSource> ListStreams(const fs::path& path, const Warn& warn) {
  std::vector<StreamSource> streams;
  WIN32_FIND_STREAM_DATA found;
  HANDLE find = FindFirstStreamW(path.c_str(), FindStreamInfoStandard, &found, 0);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (!MeansNoStreams(error)) warn("stored " + Display(path) + " without its streams: " + ErrorText(error));
    return streams;
  }
  do {
    std::u16string listed(reinterpret_cast<const char16_t*>(found.cStreamName));
    std::optional<std::u16string> name = StreamNameFromListing(listed);
    if (!name) continue;
    if (auto why = WhyStreamNameCannotBeStored(std::u16string_view(*name).substr(1))) {
      warn("skipped the stream " + Utf16ToUtf8(*name) + " of " + Display(path) + ": " + *why);
      continue;
    }
    std::wstring streamPath = path.native() + std::wstring(name->begin(), name->end());
    streams.push_back({*name, fs::path(streamPath)});
  } while (FindNextStreamW(find, &found));
  DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_HANDLE_EOF) warn("the streams of " + Display(path) + " may be incomplete: " + ErrorText(error));
  return streams;
}

}  // namespace

bool CanCollectNtfsData() { return true; }

void CollectNtfsData(std::vector<InputItem>& items, const NtfsDataOptions& options, const Warn& warn) {
  for (InputItem& item : items) {
    if (options.streams) {
      std::vector<StreamSource> streams = ListStreams(item.source, warn);
      item.services.streams.insert(item.services.streams.end(), streams.begin(), streams.end());
    }
    if (options.security) item.services.security = ReadSecurityDescriptor(item.source, warn);
  }
}

}  // namespace kovpack
