// Systems without NTFS security descriptors and streams: nothing to collect.
#include "kovpack/ntfs_data.h"

#include <stdexcept>

namespace kovpack {

bool CanCollectNtfsData() { return false; }

void CollectNtfsData(std::vector<InputItem>&, const NtfsDataOptions& options, const std::function<void(const std::string&)>&) {
  if (options.security || options.streams)
    throw std::logic_error("NTFS security data and streams are collected by the Windows build only");
}

}  // namespace kovpack
