#pragma once
// NTFS data of the packed files, collected by the Windows build of kovpack: each
// file's and folder's security descriptor (stored as an "ACL" block after it)
// and its alternate data streams (one "STM" block each). Other systems have
// neither; there the collection is not available.
#include <functional>
#include <string>
#include <vector>

namespace kovpack {

struct InputItem;

struct NtfsDataOptions {
  bool security = false;  // owner, group and access list, and the audit list when the privilege is held
  bool streams = false;   // every alternate data stream
};

// Whether this build of kovpack can collect NTFS data (the Windows build).
bool CanCollectNtfsData();

// Adds the wanted NTFS data of every item to its service sources. A file whose
// data cannot be read is stored without it, with a warning naming it.
void CollectNtfsData(std::vector<InputItem>& items, const NtfsDataOptions& options,
                     const std::function<void(const std::string&)>& warn);

}  // namespace kovpack
