/*
 * Deletes what a mask selects in the current folder. RunDeleteCommand joins the current folder and
 * the mask, walks the matches with a directory scanner, clears attributes, removes folder trees
 * and deletes each entry. When deletion fails, MoveAside renames the entry to the free name
 * FindAsideName picks. IsRootFolder feeds the guard that stops a wildcard mask in a root folder.
 */
#include "installer/delete_command.h"

#include <cstring>

#include "fs/directory_scan.h"
#include "fs/file_system.h"
#include "fs/path_names.h"
#include "installer/install_state.h"
#include "platform/platform.h"
#include "support/strings.h"

namespace {

// FindAsideName tries the numbers 0 to 99999 and gives up after that.
constexpr unsigned kMostAsideNames = 100000;

// A file in use cannot be deleted, but it can often be renamed: it is moved
// out of the way and deleted when the system next starts.
void MoveAside(const char* name) {
  char aside[kPathCapacity];
  if (!FindAsideName(name, aside, sizeof aside)) return;
  // Deletion at restart is scheduled only after the rename succeeded and only on NT platforms;
  // elsewhere the renamed file stays.
  if (platform::RenameFile(name, aside) && platform::IsNtPlatform()) platform::DeleteAtRestart(aside);
}

}  // namespace

bool IsRootFolder(const char* folder) {
  size_t length = std::strlen(folder);
  // Folders shorter than four characters, such as "C:\" or "/", count as roots without looking at
  // PathRoot.
  if (length < 4) return true;
  char root[kPathCapacity];
  PathRoot(folder, root, sizeof root - 1);
  size_t rootLength = std::strlen(root);
  // The root gets a trailing backslash, so a folder counts as a root when it is no longer than its
  // root.
  if (rootLength > 0 && !IsSeparator(uint8_t(root[rootLength - 1]))) root[rootLength++] = '\\';
  return rootLength >= length;
}

bool FindAsideName(const char* name, char* out, size_t capacity) {
  for (unsigned n = 0; n < kMostAsideNames; n++) {
    FormatString(out, capacity, "%s.%d.tmp", name, int(n));
    if (!FileExists(out, nullptr)) return true;
  }
  return false;
}

void RunDeleteCommand(const char* mask) {
  char folder[kPathCapacity];
  if (!platform::GetCurrentDir(folder, sizeof folder)) return;
  char fullMask[kPathCapacity];
  size_t folderLength = std::strlen(folder);
  // No backslash is added when the folder already ends in a separator, so "C:\" and "*.tmp" give
  // "C:\*.tmp".
  const char* separator = folderLength > 0 && IsSeparator(uint8_t(*LastCharOf(folder))) ? "" : "\\";
  FormatString(fullMask, sizeof fullMask, "%s%s%s", folder, separator, mask);

  // The guard needs both a root folder and a "*" or "?" in the mask; a plain name is deleted even
  // in a root.
  bool guardRoot = IsRootFolder(folder) && std::strpbrk(mask, "*?") != nullptr;
  DirScanner scanner;
  scanner.SetMask(fullMask);
  ScanEntry entry;
  while (scanner.Next(&entry)) {
    const WideChar* wide = entry.nameW[0] != 0 ? entry.nameW : nullptr;
    // A link is removed as a link: its target keeps its attributes.
    bool isLink = (entry.attributes & platform::kAttrReparsePoint) != 0;
    if (!isLink) ClearAttributes(entry.name, wide);
    if (entry.isDirectory && platform::CanRemoveFolderTrees()) {
      // The whole command ends at the first matching folder, so entries after it are not deleted
      // either.
      if (guardRoot) return;
      platform::RemoveFolderTree(entry.name, wide);
    }
    // A link that is not a folder counts as present even when FileExists reports false, so the
    // link itself is still deleted.
    bool exists = FileExists(entry.name, wide) || (isLink && !entry.isDirectory);
    if (exists && !DeleteByName(entry.name, wide)) MoveAside(entry.name);
  }
}
