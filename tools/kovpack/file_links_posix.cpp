/*
 * Uses std::filesystem directly: canonical resolves the real location, any error gives nothing,
 * and symlink_status tells symbolic links apart.
 */
#include "kovpack/file_links.h"

namespace kovpack {

namespace fs = std::filesystem;

std::optional<fs::path> RealLocation(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

bool IsLink(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

}  // namespace kovpack
