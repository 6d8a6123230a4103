// Outputs beneath the destination on Windows. Names are relative to the current
// folder, which the installation flow made the destination before extraction
// and which stays so while the root is open. Every folder on the way to a name
// must be a folder and no reparse point (a junction or a symbolic link; under
// Wine a Unix link to a folder shows as one too); the folder checked last is
// remembered, so the files of one folder cost no further checks. A reparse point
// in place of a name is replaced or removed itself, never followed. Output names
// always take the wide calls (a narrow name is converted from the ANSI code page).
#include <windows.h>

#include "platform/platform.h"
#include "support/limits_and_versions.h"
#include "support/memory.h"
#include "support/strings.h"
#include "platform/win32/wide_name_win32.h"

namespace platform {

namespace {

struct Root {
  bool folderChecked;
  size_t folderLength;
  wchar_t folder[kPathCapacity];  // the folder checked last
};

Root* AsRoot(OutputRoot root) { return reinterpret_cast<Root*>(root); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The length of the folder part of a name, without its last separator.
size_t FolderLength(const wchar_t* name) {
  size_t length = 0;
  for (size_t i = 0; name[i] != 0; i++)
    if (IsSeparator(name[i])) length = i;
  return length;
}

// Where the last component of a name begins.
wchar_t* LeafOf(wchar_t* name) {
  size_t folder = FolderLength(name);
  return name + (folder != 0 ? folder + 1 : 0);
}

bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Whether every folder on the way to `name` is a plain folder beneath the root.
bool FolderIsSafe(OutputRoot handle, const WideName& name) {
  Root* root = AsRoot(handle);
  if (root == nullptr || !name.valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const wchar_t* text = name.text;
  size_t length = FolderLength(text);
  if (length == 0) return !IsSeparator(text[0]);
  if (IsSeparator(text[0]) || text[1] == L':') {  // a rooted name is never beneath the root
    SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    return false;
  }
  // The folder checked last, or a folder inside it, needs only the rest checked.
  size_t checked = root->folderLength;
  bool known = root->folderChecked && checked <= length && (checked == length || IsSeparator(text[checked])) &&
               memcmp(root->folder, text, checked * sizeof(wchar_t)) == 0;
  if (!known) checked = 0;
  if (checked == length) return true;

  wchar_t prefix[kPathCapacity];
  size_t start = checked == 0 ? 0 : checked + 1;
  for (size_t i = start; i <= length; i++) {
    if (i < length && !IsSeparator(text[i])) continue;
    size_t componentLength = i - start;
    if (componentLength == 2 && text[start] == L'.' && text[start + 1] == L'.') {
      SetLastError(ERROR_CANT_RESOLVE_FILENAME);
      return false;
    }
    memcpy(prefix, text, i * sizeof(wchar_t));
    prefix[i] = 0;
    DWORD attributes = GetFileAttributesW(prefix);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // missing: the error says so
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsReparsePoint(attributes)) {
      SetLastError(ERROR_CANT_RESOLVE_FILENAME);
      return false;
    }
    start = i + 1;
  }
  memcpy(root->folder, text, length * sizeof(wchar_t));
  root->folderLength = length;
  root->folderChecked = true;
  return true;
}

// The attributes SetFileAttributes and the basic information accept.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Moves the open file over `targetName` (the move takes the full path, made
// here). A read-only file in the way is replaced too, and a reparse point to a
// folder is removed first; a real folder stays.
bool RenameOpenFile(HANDLE file, const wchar_t* targetName) {
  union {
    FILE_RENAME_INFO info;
    BYTE bytes[sizeof(FILE_RENAME_INFO) + kPathCapacity * sizeof(wchar_t)];
  } rename;
  ZeroMemory(&rename.info, sizeof rename.info);
  DWORD length = GetFullPathNameW(targetName, kPathCapacity, rename.info.FileName, nullptr);
  if (length == 0 || length >= kPathCapacity) return false;
  rename.info.ReplaceIfExists = TRUE;
  rename.info.FileNameLength = DWORD(length * sizeof(wchar_t));
  DWORD size = DWORD(sizeof rename.info + length * sizeof(wchar_t));
  if (SetFileInformationByHandle(file, FileRenameInfo, &rename.info, size)) return true;

  DWORD inTheWay = GetFileAttributesW(targetName);
  if (inTheWay == INVALID_FILE_ATTRIBUTES) return false;
  if (IsReparsePoint(inTheWay)) {
    if ((inTheWay & FILE_ATTRIBUTE_DIRECTORY) == 0 || !RemoveDirectoryW(targetName)) return false;
  } else if ((inTheWay & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == FILE_ATTRIBUTE_READONLY) {
    if (!SetFileAttributesW(targetName, inTheWay & ~DWORD(FILE_ATTRIBUTE_READONLY))) return false;
    if (SetFileInformationByHandle(file, FileRenameInfo, &rename.info, size)) return true;
    SetFileAttributesW(targetName, inTheWay);
    return false;
  } else {
    return false;
  }
  return SetFileInformationByHandle(file, FileRenameInfo, &rename.info, size) != 0;
}

}  // namespace

OutputRoot OpenOutputRoot() {
  Root* root = static_cast<Root*>(MemAllocOrDie(sizeof(Root)));
  root->folderChecked = false;
  root->folderLength = 0;
  return reinterpret_cast<OutputRoot>(root);
}

void CloseOutputRoot(OutputRoot root) { MemFree(AsRoot(root)); }

uint32_t GetOutputAttributes(OutputRoot root, const char* name, const WideChar* wideName) {
  WideName wide(name, wideName);
  if (!FolderIsSafe(root, wide)) return kInvalidAttributes;
  return GetFileAttributesW(wide.text);  // a reparse point's own attributes
}

bool SetOutputAttributes(OutputRoot root, const char* name, const WideChar* wideName, uint32_t attributes) {
  WideName wide(name, wideName);
  if (!FolderIsSafe(root, wide) || IsReparsePoint(GetFileAttributesW(wide.text))) return false;
  return SetFileAttributesW(wide.text, attributes) != 0;
}

MakeDirResult MakeOutputDirectory(OutputRoot root, const char* name, const WideChar* wideName) {
  WideName wide(name, wideName);
  if (FolderIsSafe(root, wide) && CreateDirectoryW(wide.text, nullptr)) return MakeDirResult::Created;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? MakeDirResult::BadPath : MakeDirResult::Failed;
}

// A file or a link to one is removed by moving a new empty file over its name
// and deleting that: a move replaces a link itself, where a delete by name may
// reach what it leads to (Wine deletes the target of a Unix link). A folder, or
// a link to one, is never removed: Windows would remove only the link, Wine
// the folder it leads to.
bool RemoveOutput(OutputRoot root, const char* name, const WideChar* wideName) {
  WideName wide(name, wideName);
  if (!FolderIsSafe(root, wide)) return false;
  DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  wchar_t spare[kPathCapacity];
  size_t folder = FolderLength(wide.text);
  uint32_t number = 0;
  if (folder + 16 >= kPathCapacity) return false;
  RandomBytes(&number, sizeof number);
  char spareName[16];
  FormatString(spareName, sizeof spareName, "__kov_%08x", number);
  wchar_t* spareTail = spare + (folder == 0 ? 0 : folder + 1);
  for (size_t i = 0; i < sizeof spareName; i++)
    if ((spareTail[i] = wchar_t(spareName[i])) == 0) break;
  memcpy(spare, wide.text, (folder == 0 ? 0 : folder + 1) * sizeof(wchar_t));
  HANDLE h = CreateFileW(spare, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool moved = RenameOpenFile(h, wide.text);
  FILE_DISPOSITION_INFO gone = {TRUE};
  SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
  CloseHandle(h);
  return moved;
}

bool SetOutputFolderTimes(OutputRoot root, const char* name, const WideChar* wideName, const uint64_t* creation,
                          const uint64_t* access, const uint64_t* modification) {
  WideName wide(name, wideName);
  if (!FolderIsSafe(root, wide)) return false;
  HANDLE h = CreateFileW(wide.text, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = SetFileTimes(reinterpret_cast<FileHandle>(h), creation, access, modification);
  CloseHandle(h);
  return ok;
}

FileHandle CreateNewOutput(OutputRoot root, const char* name, const WideChar* wideName) {
  WideName wide(name, wideName);
  if (!FolderIsSafe(root, wide)) return kNoFile;
  // DELETE access lets the finished file be moved over its target while open.
  HANDLE h = CreateFileW(wide.text, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<FileHandle>(h);
  if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
  return kNoFile;
}

bool PlaceOutput(FileHandle file, OutputRoot root, const char* name, const WideChar* wideName, const char* targetName,
                 const WideChar* targetWide, const uint64_t* creation, const uint64_t* access,
                 const uint64_t* modification, uint32_t attributes) {
  (void)name;
  (void)wideName;  // the open file is moved by its handle
  WideName target(targetName, targetWide);
  if (!FolderIsSafe(root, target)) return false;
  HANDLE h = reinterpret_cast<HANDLE>(file);
  if (!RenameOpenFile(h, target.text)) return false;

  // Times and attributes after the move, so that nothing the file system keeps
  // of the replaced file's name (its creation time) comes over them.
  FILE_BASIC_INFO basic;
  ZeroMemory(&basic, sizeof basic);  // a time of 0 stays as it is
  if (creation) basic.CreationTime.QuadPart = LONGLONG(*creation);
  if (access) basic.LastAccessTime.QuadPart = LONGLONG(*access);
  if (modification) basic.LastWriteTime.QuadPart = LONGLONG(*modification);
  basic.FileAttributes = attributes & kSettableAttributes;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
  return true;
}

// The requested name is the alias of an entry with another long name: that
// entry goes to a spare name ("rtmp" and a number) while an empty placeholder
// holds the alias, then comes back under its long name with a new alias (a
// file system that makes aliases from the long name alone, as Wine does, gives
// it the same one again).
bool ResolveShortNameConflict(OutputRoot root, const char* name, const WideChar* wideName) {
  WideName wide(name, wideName);
  wchar_t longName[kPathCapacity], spare[kPathCapacity + 8];
  if (!FolderIsSafe(root, wide)) return false;
  // The entry's long name differs from the name asked for (without regard to
  // case) only when that name is its alias.
  DWORD length = GetLongPathNameW(wide.text, longName, kPathCapacity);
  wchar_t* requested = LeafOf(wide.text);
  // (A length of 0 means that nothing is there, the capacity or more that the
  // long name does not fit.)
  if (length - 1 >= kPathCapacity - 1 || lstrcmpiW(LeafOf(longName), requested) == 0) return false;

  // The first spare name that is free takes the entry (a move never replaces).
  memcpy(spare, wide.text, sizeof wide.text);
  for (unsigned number = 0;; number += 123) {
    if (number >= 10000) return false;
    wsprintfW(spare + (requested - wide.text), L"rtmp%u", number);
    if (MoveFileW(wide.text, spare)) break;
  }
  // An empty folder holds the alias as well as a file would, and removing it
  // can never take a file with it. Should the way back be refused (only when
  // something took the long name in the meantime), the entry stays whole under
  // the spare name.
  bool placeholder = CreateDirectoryW(wide.text, nullptr);
  MoveFileW(spare, longName);
  if (placeholder) RemoveDirectoryW(wide.text);
  return true;
}

bool CreateAndRemoveNewFile(const char* name) {
  WideName wide(name, nullptr);
  if (!wide.valid) return false;
  HANDLE h = CreateFileW(wide.text, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  CloseHandle(h);
  return true;
}

}  // namespace platform
