/*
 * Runs extraction's folder, attribute, removal and time operations through the platform's
 * output-root calls, each resolved beneath the root held in currentRoot. OutputRootScope opens
 * that root when none is open and closes it again when it is destroyed. Outside a scope, these
 * functions hand kNoOutputRoot to the platform. CreateOutputPathDirs reuses the WalkPathDirs walk
 * with MakeOutputFolder as its maker. TemporaryOutputName builds the names that writes go to
 * before they replace their targets.
 */
#include "fs/output_files.h"

#include <cstring>

#include "fs/path_names.h"
#include "fs/time_stamp.h"
#include "support/limits_and_versions.h"
#include "support/unicode.h"

namespace {

// A single variable shared by every function here; kNoOutputRoot means no scope is open.
platform::OutputRoot currentRoot = platform::kNoOutputRoot;

MakeDirectoryResult MakeOutputFolder(const char* name, const WideChar* wideName) {
  return MakeOutputDirectory(name, wideName, 0);
}

// Writes from the last digit back to the first and then a terminator, so out needs nine chars.
// Example: 0x1A gives "0000001a".
void PutHex(uint32_t number, char* out) {
  for (int i = 7; i >= 0; i--, number >>= 4) out[i] = "0123456789abcdef"[number & 0xF];
  out[8] = 0;
}

}  // namespace

// Only a scope that finds no root open opens one and records that in opened_. Nested scopes leave
// opened_ false, so their destructors leave the outer root open.
OutputRootScope::OutputRootScope() : opened_(currentRoot == platform::kNoOutputRoot) {
  if (opened_) currentRoot = platform::OpenOutputRoot();
}

OutputRootScope::~OutputRootScope() {
  if (!opened_) return;
  platform::CloseOutputRoot(currentRoot);
  currentRoot = platform::kNoOutputRoot;
}

platform::OutputRoot CurrentOutputRoot() { return currentRoot; }

uint32_t OutputAttributes(const char* name, const WideChar* wideName) {
  return platform::GetOutputAttributes(currentRoot, name, wideName);
}

bool IsLinkAttr(uint32_t attributes) {
  return attributes != platform::kInvalidAttributes && (attributes & platform::kAttrReparsePoint) != 0;
}

// A link to a folder carries the directory bit as well as the reparse bit; it is excluded here, so
// it is treated as a file.
bool IsPlainFolderAttr(uint32_t attributes) { return IsDirectoryAttr(attributes) && !IsLinkAttr(attributes); }

// The same result mapping as MakeDirectory, but the name resolves beneath currentRoot and
// attributes are set through the output calls.
MakeDirectoryResult MakeOutputDirectory(const char* name, const WideChar* wideName, uint32_t attributes) {
  switch (platform::MakeOutputDirectory(currentRoot, name, wideName)) {
    case platform::MakeDirResult::Created:
      SetOutputAttributes(name, wideName, attributes);
      return MKDIR_CREATED;
    case platform::MakeDirResult::BadPath:
      return MKDIR_BAD_PATH;
    default:
      return MKDIR_FAILED;
  }
}

bool CreateOutputPathDirs(const char* path, const WideChar* widePath) {
  // endsWithFileName is fixed to true, so the last component, the file name, is never created as a
  // folder.
  return WalkPathDirs(path, widePath, true, MakeOutputFolder);
}

bool RemoveOutput(const char* name, const WideChar* wideName) {
  return platform::RemoveOutput(currentRoot, name, wideName);
}

bool SetOutputAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
  return platform::SetOutputAttributes(currentRoot, name, wideName, attributes);
}

void SetOutputFolderTimes(const char* name, const WideChar* wideName, const TimeStamp* modification,
                          const TimeStamp* creation, const TimeStamp* access) {
  uint64_t m, c, a;
  const uint64_t* setM = FileTimeToSet(modification, &m);
  const uint64_t* setC = FileTimeToSet(creation, &c);
  const uint64_t* setA = FileTimeToSet(access, &a);
  // Returning before the attribute query means a read-only folder is not cleared when there is
  // nothing to set.
  if (!setM && !setC && !setA) return;
  uint32_t attributes = OutputAttributes(name, wideName);
  bool readOnly = attributes != platform::kInvalidAttributes && (attributes & platform::kAttrReadOnly) != 0;
  if (readOnly) SetOutputAttributes(name, wideName, 0);
  // Again in the order creation, access, modification; a null pointer leaves that time unchanged.
  platform::SetOutputFolderTimes(currentRoot, name, wideName, setC, setA, setM);
  if (readOnly) SetOutputAttributes(name, wideName, attributes);
}

bool TemporaryOutputName(const char* target, const WideChar* targetWide, uint32_t number, char* name,
                         WideChar* wideName, size_t capacity) {
  // Room for the prefix without its terminator, eight hex digits and one terminator, which is
  // exactly sizeof kReservedNamePrefix + 8.
  char leaf[sizeof kReservedNamePrefix + 8];
  std::memcpy(leaf, kReservedNamePrefix, sizeof kReservedNamePrefix - 1);
  PutHex(number, leaf + sizeof kReservedNamePrefix - 1);
  const size_t leafLength = std::strlen(leaf);

  // The folder part keeps its trailing separator. Example: target "dir\file.txt" with number 5
  // gives "dir\" followed by the prefix and "00000005". The + 1 is for the terminator.
  size_t folder = size_t(NamePart(target) - target);
  if (folder + leafLength + 1 > capacity) return false;
  // memmove allows name and target to overlap.
  std::memmove(name, target, folder);
  std::memcpy(name + folder, leaf, leafLength + 1);

  // The wide result starts empty, so a target without a wide name gives an empty wide name and
  // success.
  wideName[0] = 0;
  if (targetWide == nullptr || targetWide[0] == 0) return true;
  size_t wideFolder = size_t(NamePartW(targetWide) - targetWide);
  if (wideFolder + leafLength + 1 > capacity) return false;
  std::memmove(wideName, targetWide, wideFolder * sizeof(WideChar));
  // The leaf is made only of the prefix and hex digits, so each byte widens to the same code unit.
  // i runs up to and including the terminator.
  for (size_t i = 0; i <= leafLength; i++) wideName[wideFolder + i] = WideChar(uint8_t(leaf[i]));
  return true;
}
