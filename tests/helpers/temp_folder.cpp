/*
 * Creates a uniquely named temporary folder with mkdtemp and removes it recursively on
 * destruction, taking errors as error codes instead of exceptions. CurrentFolderGuard saves the
 * current folder and restores it when the guard goes out of scope.
 */
#include "helpers/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "zendor-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the pattern is passed as writable data and then taken
  // as the path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Read-only files and folders must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  // Removal errors are dropped, so a folder that cannot be removed stays behind.
  fs::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::string full = (path_ / name).string();
  // Binary mode keeps the bytes unchanged, and the full path is returned whether or not the write
  // worked.
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return full;
}

CurrentFolderGuard::CurrentFolderGuard(const fs::path& folder) : previous_(fs::current_path()) {
  // If this throws, the guard was never constructed, so its destructor does not run and nothing is
  // restored.
  fs::current_path(folder);
}

CurrentFolderGuard::~CurrentFolderGuard() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}
