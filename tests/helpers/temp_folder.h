#pragma once
// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes (the one temporary-folder helper of the tests); and a
// guard that makes a folder current for a while.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes a file into the folder; returns its full path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::filesystem::path path_;
};

class CurrentFolderGuard {
 public:
  explicit CurrentFolderGuard(const std::filesystem::path& folder);
  ~CurrentFolderGuard();
  CurrentFolderGuard(const CurrentFolderGuard&) = delete;
  CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

 private:
  std::filesystem::path previous_;
};
