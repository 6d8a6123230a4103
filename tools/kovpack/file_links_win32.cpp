// The standard library on Windows sees neither symbolic links nor junctions, so
// a link shows here as a path whose final location, as the system resolves it,
// is not where its folder and name point.
#include <windows.h>

#include "kovpack/file_links.h"

namespace kovpack {

namespace fs = std::filesystem;

namespace {

// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share".
std::wstring WithoutLongPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

bool SameLocation(const fs::path& a, const fs::path& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::optional<fs::path> RealLocation(const fs::path& path) {
  // No access is asked for: the handle only names the file. Folders need the
  // backup-semantics flag to be opened at all.
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring real(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, real.data(), DWORD(real.size()), FILE_NAME_NORMALIZED);
  if (length >= real.size()) {
    real.resize(length);
    length = GetFinalPathNameByHandleW(file, real.data(), DWORD(real.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(file);
  if (length == 0 || length >= real.size()) return std::nullopt;
  real.resize(length);
  return fs::path(WithoutLongPrefix(real));
}

bool IsLink(const fs::path& path) {
  std::optional<fs::path> real = RealLocation(path);
  std::optional<fs::path> folder = RealLocation(path.parent_path().empty() ? fs::path(L".") : path.parent_path());
  if (!folder) return false;
  // A dangling link cannot be opened; a plain file that cannot be opened is left
  // to the reading, which names it.
  if (!real) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  return !SameLocation(*real, *folder / path.filename());
}

}  // namespace kovpack
