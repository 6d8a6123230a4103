// Listing and removing folders on Linux. A search lists one folder and keeps
// the entries whose names match the mask's name part, compared the way Windows
// compares names (ASCII letters without regard to case). Entries are looked at
// without following symbolic links: a link is reported as a link, never as the
// folder it may point to, and removing a tree removes links, not their targets.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/utf8.h"

namespace platform {

namespace {

constexpr size_t kNameCapacity = 1024;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// "*" matches any run of characters, "?" one character.
bool GlobMatch(const char* mask, const char* name) {
  while (*mask != 0) {
    if (*mask == '*') {
      while (*mask == '*') mask++;
      if (*mask == 0) return true;
      for (; *name != 0; name++)
        if (GlobMatch(mask, name)) return true;
      return false;
    }
    if (*name == 0) return false;
    if (*mask != '?' && LowerAscii(*mask) != LowerAscii(*name)) return false;
    mask++;
    name++;
  }
  return *name == 0;
}

bool MatchesMask(const char* mask, const char* name) {
  if (strcmp(mask, "*.*") == 0) return true;  // as on Windows: also names without a dot
  return GlobMatch(mask, name);
}

struct Search {
  DIR* folder;                   // null for a mask without wildcards (one lookup)
  char pattern[kNameCapacity];
  bool wide;
};

// Fills `found` for the entry `name` from what the system tells of `path`
// (relative to the folder `folderFd`), not following a link.
bool Describe(int folderFd, const char* path, const char* name, bool wide, FoundEntry* found) {
  struct statx st;
  if (statx(folderFd, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
  memset(found, 0, sizeof *found);
  if (wide) {
    if (!Utf8ToUtf16(name, found->nameW, kNameCapacity)) return false;
  } else {
    if (strlen(name) >= kNameCapacity) return false;
    strcpy(found->name, name);
  }
  if (S_ISLNK(st.stx_mode)) {
    found->attributes = kAttrArchive | kAttrReparsePoint;
  } else {
    found->attributes = AttributesFromMode(st.stx_mode);
    if (!S_ISDIR(st.stx_mode)) found->size = st.stx_size;
  }
  auto toFileTime = [](const statx_timestamp& t) { return TimespecToFileTime(timespec{time_t(t.tv_sec), long(t.tv_nsec)}); };
  found->creationTime = (st.stx_mask & STATX_BTIME) ? toFileTime(st.stx_btime) : 0;
  found->accessTime = toFileTime(st.stx_atime);
  found->modificationTime = toFileTime(st.stx_mtime);
  return true;
}

bool HasWildcard(const char* text) { return strpbrk(text, "*?") != nullptr; }

}  // namespace

SearchHandle FindFirst(const char* mask, const WideChar* wideMask, FoundEntry* found) {
  bool wide = wideMask != nullptr && wideMask[0] != 0;
  NativeName native(mask, wide ? wideMask : nullptr);
  char folder[sizeof native.buffer];
  strcpy(folder, native.path);
  char* slash = strrchr(folder, '/');
  const char* pattern = slash != nullptr ? slash + 1 : folder;
  if (slash == folder) {
    folder[1] = 0;  // the root folder
    pattern = native.path + 1;
  } else if (slash != nullptr) {
    *slash = 0;
  }
  const char* folderName = slash != nullptr ? folder : ".";
  if (pattern[0] == 0 || strlen(pattern) >= kNameCapacity) {
    SetLastError(kErrorFileNotFound);
    return kNoSearch;
  }

  if (!HasWildcard(pattern)) {
    // One name: looked up directly, as it is written.
    if (!Describe(AT_FDCWD, native.path, pattern, wide, found)) return kNoSearch;
    Search* search = static_cast<Search*>(calloc(1, sizeof(Search)));
    if (search == nullptr) return kNoSearch;
    return reinterpret_cast<SearchHandle>(search);
  }

  DIR* dir = opendir(folderName);
  if (dir == nullptr) {
    SetLastError(kErrorPathNotFound);
    return kNoSearch;
  }
  Search* search = static_cast<Search*>(calloc(1, sizeof(Search)));
  if (search == nullptr) {
    closedir(dir);
    return kNoSearch;
  }
  search->folder = dir;
  strcpy(search->pattern, pattern);
  search->wide = wide;
  if (FindNext(reinterpret_cast<SearchHandle>(search), found)) return reinterpret_cast<SearchHandle>(search);
  FindClose(reinterpret_cast<SearchHandle>(search));
  SetLastError(kErrorFileNotFound);
  return kNoSearch;
}

bool FindNext(SearchHandle handle, FoundEntry* found) {
  Search* search = reinterpret_cast<Search*>(handle);
  if (search == nullptr || search->folder == nullptr) {
    SetLastError(kErrorNoMoreFiles);
    return false;
  }
  for (;;) {
    errno = 0;
    dirent* entry = readdir(search->folder);
    if (entry == nullptr) {
      if (errno == 0) SetLastError(kErrorNoMoreFiles);
      return false;
    }
    if (!MatchesMask(search->pattern, entry->d_name)) continue;
    // An entry that is gone by now, or whose name cannot be held, is passed over.
    if (Describe(dirfd(search->folder), entry->d_name, entry->d_name, search->wide, found)) return true;
  }
}

void FindClose(SearchHandle handle) {
  Search* search = reinterpret_cast<Search*>(handle);
  if (search == nullptr || handle == kNoSearch) return;
  if (search->folder != nullptr) closedir(search->folder);
  free(search);
}

namespace {

// Removes the entry `name` of the folder `parentFd`: a folder with everything
// in it, anything else (a link among them) by unlinking it.
bool RemoveEntryAt(int parentFd, const char* name) {
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOTDIR && errno != ELOOP) return false;
    return unlinkat(parentFd, name, 0) == 0;
  }
  // A folder without write permission could not lose its entries.
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
    fchmod(fd, st.st_mode | S_IWUSR | S_IXUSR);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  // Entries removed while the folder is read may make the listing skip some:
  // the folder is read again until a pass removes nothing more.
  bool removedSome = true;
  while (removedSome) {
    removedSome = false;
    rewinddir(dir);
    while (dirent* entry = readdir(dir)) {
      const char* child = entry->d_name;
      if (strcmp(child, ".") == 0 || strcmp(child, "..") == 0) continue;
      if (RemoveEntryAt(dirfd(dir), child)) removedSome = true;
    }
  }
  closedir(dir);
  return unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

bool RemoveFolderTree(const char* name, const WideChar* wideName) {
  NativeName native(name, wideName);
  size_t length = strlen(native.buffer);
  while (length > 1 && native.buffer[length - 1] == '/') native.buffer[--length] = 0;
  return RemoveEntryAt(AT_FDCWD, native.path);
}

bool CanRemoveFolderTrees() { return true; }

bool DeleteAtRestart(const char* name) { return false; }

}  // namespace platform
