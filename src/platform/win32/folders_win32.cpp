// Listing and removing folders on Windows.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/win32/wide_name_win32.h"
#include "support/strings.h"

namespace platform {

namespace {

constexpr size_t kNameCapacity = 1024;

uint64_t FromFileTime(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// The entry gets both forms of the name: the wide one, and the 8-bit one in
// the ANSI code page for a search started with an 8-bit mask.
void Fill(const WIN32_FIND_DATAW& data, FoundEntry* found) {
  found->size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  found->attributes = data.dwFileAttributes;
  found->creationTime = FromFileTime(data.ftCreationTime);
  found->accessTime = FromFileTime(data.ftLastAccessTime);
  found->modificationTime = FromFileTime(data.ftLastWriteTime);
  lstrcpynW(reinterpret_cast<wchar_t*>(found->nameW), data.cFileName, int(kNameCapacity));
  if (!WideCharToMultiByte(CP_ACP, 0, data.cFileName, -1, found->name, sizeof found->name, nullptr, nullptr))
    found->name[0] = 0;
  if (!WideCharToMultiByte(CP_ACP, 0, data.cAlternateFileName, -1, found->shortName, sizeof found->shortName,
                           nullptr, nullptr))
    found->shortName[0] = 0;
}

}  // namespace

// A search always runs on wide names (an 8-bit mask is converted, as the
// system's 8-bit search does), and its handle is the system's own.
SearchHandle FindFirst(const char* mask, const WideChar* wideMask, FoundEntry* found) {
  WideName wide(mask, wideMask);
  if (!wide.valid) return kNoSearch;
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileW(wide.text, &data);
  if (handle == INVALID_HANDLE_VALUE) return kNoSearch;
  Fill(data, found);
  return reinterpret_cast<SearchHandle>(handle);
}

bool FindNext(SearchHandle handle, FoundEntry* found) {
  WIN32_FIND_DATAW data;
  if (!FindNextFileW(reinterpret_cast<HANDLE>(handle), &data)) return false;
  Fill(data, found);
  return true;
}

void FindClose(SearchHandle handle) {
  if (handle != kNoSearch) ::FindClose(reinterpret_cast<HANDLE>(handle));
}

namespace {

// Removes `path` (a buffer of kNameCapacity characters, changed on the way and
// put back) with everything in it. A link or junction is removed itself and
// never entered, so nothing outside the tree is touched; what cannot be
// removed stays.
bool RemoveTreeWide(wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY) {
    int length = int(wcslen(path));
    if (length + 3 >= int(kNameCapacity)) return false;
    lstrcpynW(path + length, L"\\*", 3);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path, &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const wchar_t* child = found.cFileName;
        if (lstrcmpW(child, L".") == 0 || lstrcmpW(child, L"..") == 0 ||
            length + 1 + int(wcslen(child)) >= int(kNameCapacity))
          continue;
        lstrcpynW(path + length + 1, child, int(kNameCapacity) - length - 1);
        RemoveTreeWide(path);
      } while (FindNextFileW(search, &found));
      ::FindClose(search);
    }
    path[length] = 0;
  }
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path) != 0;
  return DeleteFileW(path) != 0;
}

}  // namespace

bool RemoveFolderTree(const char* name, const WideChar* wideName) {
  static_assert(kPathCapacity == kNameCapacity, "RemoveTreeWide works in a name buffer of kNameCapacity");
  WideName path(name, wideName);
  return path.valid && RemoveTreeWide(path.text);
}

bool CanRemoveFolderTrees() {
  DWORD version = GetVersion();
  bool nt4 = (version & 0x80000000u) == 0 && LOBYTE(LOWORD(version)) == 4;
  return !nt4;
}

bool DeleteAtRestart(const char* name) { return MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0; }

}  // namespace platform
