// Environment references, the program-files folder and the remembered
// destination folders of the Windows build (the registry).
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "support/strings.h"

namespace platform {

char PathSeparator() { return '\\'; }

namespace {

constexpr char kSavedPathsKey[] = "Software\\Zendor SFX";
constexpr DWORD kValueCapacity = 1024;

// A string value as text, whatever its type, at most capacity - 1 bytes.
bool QueryText(HKEY key, const char* valueName, char* out, size_t capacity) {
  char data[kValueCapacity + 1];
  DWORD size = kValueCapacity;
  if (RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
    return false;
  data[size < kValueCapacity ? size : kValueCapacity] = 0;
  StrCopyTerminated(out, data, capacity);
  return true;
}

}  // namespace

void ExpandEnvironmentText(const char* text, char* out, size_t capacity) {
  if (capacity == 0) return;
  // The system expands into at most 32,767 characters; a longer result (or a
  // failure) leaves the text as written.
  static char expanded[32768];
  DWORD n = ExpandEnvironmentStringsA(text, expanded, sizeof expanded);
  StrCopyTerminated(out, n > 0 && n <= sizeof expanded ? expanded : text, capacity);
}

bool GetProgramFilesFolder(char* out, size_t capacity) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return false;
  bool read = QueryText(key, "ProgramFilesDir", out, capacity);
  RegCloseKey(key);
  return read;
}

bool ReadSavedPath(const char* valueName, char* out, size_t capacity) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSavedPathsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  bool read = QueryText(key, valueName, out, capacity);
  RegCloseKey(key);
  return read;
}

bool WriteSavedPath(const char* valueName, const char* path) {
  HKEY key;
  DWORD disposition;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSavedPathsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      &disposition) != ERROR_SUCCESS)
    return false;
  bool written = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                DWORD(strlen(path) + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

}  // namespace platform
