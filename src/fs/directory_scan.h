#pragma once
// Listing the entries that match a path mask, one folder level at a time, and
// looking up a single named file. Every entry comes with its full path (the
// mask's folder part and the found name), its size, attributes and times.
#include <cstdint>

#include "fs/time_stamp.h"
#include "platform/platform.h"
#include "support/wide.h"

struct ScanEntry {
  char name[1024];      // full path, 8-bit
  WideChar nameW[1024];  // full path, wide; empty when every character lies between 32 and 127
  uint64_t size;
  uint32_t attributes;
  uint32_t packedTime;  // modification time, packed DOS date and time
  bool isDirectory;
  TimeStamp modified, created, accessed;  // local time
  char shortName[14];                     // the 8.3 alias, 8-bit
  uint64_t createdRaw, accessedRaw, modifiedRaw;  // as the system reported them
  bool error;  // the last search step failed for another reason than "nothing (more) found"
};

class DirScanner {
 public:
  DirScanner();
  ~DirScanner();
  DirScanner(const DirScanner&) = delete;
  DirScanner& operator=(const DirScanner&) = delete;

  // An empty mask means that there is nothing to scan.
  void SetMask(const char* mask);
  // The next entry other than "." and ".."; false at the end or on a failure
  // (entry.error tells them apart).
  bool Next(ScanEntry* entry);

 private:
  char mask_[1024];
  WideChar maskW_[1024];
  bool firstCall_;
  platform::SearchHandle searchHandle_;
};

// Whether exactly this name exists (no wildcards allowed); fills the entry.
bool FindSingle(const char* name, const WideChar* wideName, ScanEntry* entry);
