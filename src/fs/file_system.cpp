/*
 * Wraps the platform's name-based file calls: making one folder or every folder along a path,
 * reading and setting attributes, deleting, resolving an absolute name, setting folder times and
 * converting names between the OEM and ANSI code pages. WalkPathDirs is the shared path walk. It
 * cuts the path at each backslash, copies the prefix into a stack buffer and hands it to a
 * FolderMaker; CreatePathDirs supplies MakePlainFolder and CreateOutputPathDirs supplies its own
 * maker. When a wide path is given it drives the walk, and the 8-bit path is advanced one
 * character per wide unit, so both names handed to the maker cover the same prefix.
 */
#include "fs/file_system.h"

#include <cstring>

#include "fs/path_names.h"
#include "fs/time_stamp.h"
#include "platform/platform.h"
#include "support/limits_and_versions.h"
#include "support/unicode.h"

namespace {

// Creates the folder named by the first `length` units of the wide path, with
// the 8-bit name the walk has reached alongside it (or, once the 8-bit path has
// run out, the conversion of the wide prefix).
MakeDirectoryResult MakeWidePrefix(const WideChar* widePath, size_t length, const char* narrowPath,
                                   size_t narrowLength, bool narrowLasts, FolderMaker make) {
  // The walk never passes a length at or above kPathCapacity, so the terminators written at
  // wide[length] and narrow[narrowLength] stay inside these buffers.
  WideChar wide[kPathCapacity];
  char narrow[kPathCapacity];
  std::memcpy(wide, widePath, length * sizeof(WideChar));
  wide[length] = 0;
  // While the 8-bit path still has characters at this point, it supplies the narrow name. Once it
  // has run out, the narrow name is converted from the wide prefix instead, and it is passed as
  // empty if that conversion fails.
  if (narrowLasts) {
    std::memcpy(narrow, narrowPath, narrowLength);
    narrow[narrowLength] = 0;
  } else if (!platform::WideToAnsi(wide, narrow, sizeof narrow)) {
    narrow[0] = 0;
  }
  return make(narrow, wide);
}

MakeDirectoryResult MakeNarrowPrefix(const char* path, size_t length, FolderMaker make) {
  char narrow[kPathCapacity];
  std::memcpy(narrow, path, length);
  narrow[length] = 0;
  return make(narrow, nullptr);
}

// The maker used by CreatePathDirs: each new folder gets the attribute word 0.
MakeDirectoryResult MakePlainFolder(const char* name, const WideChar* wideName) {
  return MakeDirectory(name, wideName, 0);
}

}  // namespace

// Attributes are applied only to a folder this call created, so a folder that already existed
// keeps its own attributes and yields MKDIR_FAILED.
MakeDirectoryResult MakeDirectory(const char* name, const WideChar* wideName, uint32_t attributes) {
  switch (platform::MakeDirectory(name, wideName)) {
    case platform::MakeDirResult::Created:
      SetAttributesByName(name, wideName, attributes);
      return MKDIR_CREATED;
    case platform::MakeDirResult::BadPath:
      return MKDIR_BAD_PATH;
    default:
      return MKDIR_FAILED;
  }
}

bool CreatePathDirs(const char* path, const WideChar* widePath, bool endsWithFileName) {
  return WalkPathDirs(path, widePath, endsWithFileName, MakePlainFolder);
}

// allCreated is cleared by any maker result other than MKDIR_CREATED, including a folder that was
// already there. The walk still goes on, so the folders after a failed one are attempted too.
bool WalkPathDirs(const char* path, const WideChar* widePath, bool endsWithFileName, FolderMaker make) {
  bool allCreated = true;
  if (widePath != nullptr && widePath[0] != 0) {
    // The wide path drives the walk; the 8-bit one follows a character per step.
    const char* narrow = path != nullptr ? path : "";
    const char* narrowPos = narrow;
    size_t length = 0;
    // Only backslashes cut the path. Example: wide "a\b\c" with endsWithFileName false calls make
    // for "a" and "a\b" inside the loop, then for "a\b\c" after it.
    for (; widePath[length] != 0 && length < kPathCapacity; length++) {
      // narrowPos moves one 8-bit character (one or two bytes) per wide unit, so narrowPos -
      // narrow is the byte length of the same prefix for as long as the 8-bit text lasts.
      bool narrowLasts = *narrowPos != 0 && size_t(narrowPos - narrow) < kPathCapacity;
      if (widePath[length] == '\\' &&
          MakeWidePrefix(widePath, length, narrow, size_t(narrowPos - narrow), narrowLasts, make) != MKDIR_CREATED)
        allCreated = false;
      if (narrowLasts) narrowPos = NextChar(narrowPos);
    }
    // The whole path is made last only when it names a folder and does not end in a separator.
    // With a trailing separator, the final prefix of the loop has already covered it.
    if (!endsWithFileName && length > 0 && !IsSeparator(widePath[length - 1]) && make(path, widePath) != MKDIR_CREATED)
      allCreated = false;
    return allCreated;
  }

  // Without a wide path, the same walk runs over the 8-bit path alone, stepping with NextChar so
  // that a trail byte is never taken for a backslash.
  const char* p = path;
  for (; *p != 0 && size_t(p - path) < kPathCapacity; p = NextChar(p))
    if (*p == '\\' && MakeNarrowPrefix(path, size_t(p - path), make) != MKDIR_CREATED) allCreated = false;
  // p != path rules out an empty path. LastCharOf points at the start of the final character, so
  // only a single-byte final character can count as a separator here.
  if (!endsWithFileName && p != path && !IsSeparator(*LastCharOf(path)) && make(path, nullptr) != MKDIR_CREATED)
    allCreated = false;
  return allCreated;
}

void SetDirectoryTimes(const char* name, const TimeStamp* modification, const TimeStamp* creation,
                       const TimeStamp* access) {
  // If the query fails, kInvalidAttributes makes readOnly false and the attributes are left alone.
  // A read-only folder is cleared to 0 for the change and gets its original word back afterwards.
  uint32_t attributes = GetAttributesByName(name, nullptr);
  bool readOnly = attributes != platform::kInvalidAttributes && (attributes & platform::kAttrReadOnly) != 0;
  if (readOnly) SetAttributesByName(name, nullptr, 0);
  uint64_t m, c, a;
  // The platform takes creation, access and modification in that order, unlike this function's
  // parameters. FileTimeToSet passes null for a missing or unset time, so that time stays as it
  // is.
  platform::SetDirectoryTimes(name, FileTimeToSet(creation, &c), FileTimeToSet(access, &a),
                              FileTimeToSet(modification, &m));
  if (readOnly) SetAttributesByName(name, nullptr, attributes);
}

bool FileExists(const char* name, const WideChar* wideName) {
  // Any successful attribute query counts as existing, so a folder counts too.
  return GetAttributesByName(name, wideName) != platform::kInvalidAttributes;
}

uint32_t GetAttributesByName(const char* name, const WideChar* wideName) {
  return platform::GetAttributes(name, wideName);
}

bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes) {
  return platform::SetAttributes(name, wideName, attributes);
}

bool ClearAttributes(const char* name, const WideChar* wideName) { return SetAttributesByName(name, wideName, 0); }

bool IsDirectoryAttr(uint32_t attributes) {
  return attributes != platform::kInvalidAttributes && (attributes & platform::kAttrDirectory) != 0;
}

bool DeleteByName(const char* name, const WideChar* wideName) { return platform::RemoveFile(name, wideName); }

// The result is resolved into a stack buffer first. On failure the name itself is copied, unless
// the destination already is the name.
void FullPathOf(const char* name, char* destination) {
  char full[kPathCapacity];
  if (platform::GetFullPath(name, full, sizeof full)) std::strcpy(destination, full);
  else if (destination != name) std::strcpy(destination, name);
}

// Both conversions cap their output at kPathCapacity bytes, which is the size the destinations
// must have.
void OemToAnsi(const char* source, char* destination) { platform::OemToAnsi(source, destination, kPathCapacity); }

void AnsiToOem(const char* source, char* destination) { platform::AnsiToOem(source, destination, kPathCapacity); }
