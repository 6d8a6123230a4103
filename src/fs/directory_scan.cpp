#include "fs/directory_scan.h"

#include <cstring>

#include "fs/path_names.h"
#include "support/strings.h"
#include "platform/platform.h"
#include "support/unicode.h"

namespace {

constexpr size_t kNameCapacity = 1024;

// `mask` with its name part replaced by `found` (at most 1023 characters).
template <class Char, class NamePartOf>
void ReplaceNamePart(const Char* mask, const Char* found, Char* out, NamePartOf namePartOf) {
  size_t folderLength = size_t(namePartOf(mask) - mask);
  if (folderLength >= kNameCapacity) folderLength = kNameCapacity - 1;
  std::memcpy(out, mask, folderLength * sizeof(Char));
  size_t i = folderLength;
  for (; found[i - folderLength] != 0 && i < kNameCapacity - 1; i++) out[i] = found[i - folderLength];
  out[i] = 0;
}

// One step of a search: starts it without a handle, continues it with one.
// Fills the entry from what was found; none when the step found nothing.
platform::SearchHandle SearchStep(platform::SearchHandle handle, const char* mask, const WideChar* maskW,
                                  ScanEntry* entry) {
  using platform::FindFirst;
  using platform::FindNext;
  using platform::kErrorFileNotFound;
  using platform::kErrorNoMoreFiles;
  using platform::kErrorPathNotFound;
  using platform::kNoSearch;
  using platform::LastError;
  platform::FoundEntry found;
  bool wide = platform::IsNtPlatform();
  // The search name: on NT-family systems the wide mask, else the 8-bit one;
  // each made from the other when it is empty.
  WideChar searchW[kNameCapacity];
  char search[kNameCapacity];
  if (wide) {
    if (maskW[0] != 0) WideCopyN(searchW, maskW, kNameCapacity);
    else if (!platform::AnsiToWide(mask, searchW, kNameCapacity)) searchW[0] = 0;
    searchW[kNameCapacity - 1] = 0;
  } else {
    if (mask[0] != 0) StrCopyTerminated(search, mask, sizeof search);
    else if (!platform::WideToAnsi(maskW, search, sizeof search)) search[0] = 0;
  }

  if (handle == kNoSearch) {
    handle = FindFirst(wide ? nullptr : search, wide ? searchW : nullptr, &found);
    if (handle == kNoSearch) {
      uint32_t reason = LastError();
      entry->error = reason != kErrorFileNotFound && reason != kErrorPathNotFound &&
                     (!wide || reason != kErrorNoMoreFiles);
      return kNoSearch;
    }
  } else if (!FindNext(handle, &found)) {
    entry->error = LastError() != kErrorNoMoreFiles;
    return kNoSearch;
  }

  if (wide) {
    ReplaceNamePart(searchW, found.nameW, entry->nameW, [](const WideChar* p) { return NamePartW(p); });
    if (!platform::WideToAnsi(entry->nameW, entry->name, sizeof entry->name)) entry->name[0] = 0;
  } else {
    ReplaceNamePart(search, found.name, entry->name, [](const char* p) { return NamePart(p); });
    if (!platform::AnsiToWide(entry->name, entry->nameW, kNameCapacity)) entry->nameW[0] = 0;
  }
  entry->size = found.size;
  entry->attributes = found.attributes;
  StrCopyTerminated(entry->shortName, found.shortName, sizeof entry->shortName);
  entry->createdRaw = found.creationTime;
  entry->accessedRaw = found.accessTime;
  entry->modifiedRaw = found.modificationTime;
  entry->modified.FromFileTime(found.modificationTime);
  entry->created.FromFileTime(found.creationTime);
  entry->accessed.FromFileTime(found.accessTime);
  entry->packedTime = entry->modified.ToPackedDate();
  if (wide ? IsPlainAsciiW(entry->nameW) : IsPlainAscii(entry->name)) entry->nameW[0] = 0;
  return handle;
}

bool IsDotEntry(const char* name) {
  const char* part = NamePart(name);
  return std::strcmp(part, ".") == 0 || std::strcmp(part, "..") == 0;
}

}  // namespace

DirScanner::DirScanner() : firstCall_(true), searchHandle_(platform::kNoSearch) {
  mask_[0] = 0;
  maskW_[0] = 0;
}

DirScanner::~DirScanner() { platform::FindClose(searchHandle_); }

void DirScanner::SetMask(const char* mask) {
  StrCopyTerminated(mask_, mask, sizeof mask_);
  // The wide mask always follows the new mask, so that a scanner given a
  // second mask never goes on searching for the first one's wide form.
  if (!platform::AnsiToWide(mask_, maskW_, kNameCapacity)) maskW_[0] = 0;
  firstCall_ = true;
}

bool DirScanner::Next(ScanEntry* entry) {
  for (;;) {
    entry->error = false;
    if (mask_[0] == 0) return false;
    if (firstCall_ && searchHandle_ != platform::kNoSearch) {  // a new mask starts a new search
      platform::FindClose(searchHandle_);
      searchHandle_ = platform::kNoSearch;
    }
    platform::SearchHandle handle = SearchStep(searchHandle_, mask_, maskW_, entry);
    if (handle == platform::kNoSearch) return false;
    searchHandle_ = handle;
    entry->isDirectory = (entry->attributes & platform::kAttrDirectory) != 0;
    firstCall_ = false;
    if (!IsDotEntry(entry->name)) return true;
  }
}

bool FindSingle(const char* name, const WideChar* wideName, ScanEntry* entry) {
  entry->error = false;
  if (HasWildcards(name, wideName)) return false;
  platform::SearchHandle handle =
      SearchStep(platform::kNoSearch, name, wideName != nullptr ? wideName : u"", entry);
  if (handle == platform::kNoSearch) return false;
  platform::FindClose(handle);
  entry->isDirectory = (entry->attributes & platform::kAttrDirectory) != 0;
  return true;
}
