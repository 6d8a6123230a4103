/*
 * Implements the path-string helpers. Most of them scan the 8-bit string with NextChar, so the
 * trail byte of a double-byte character is not taken for a separator, dot or semicolon. NamePart
 * is the common anchor: ExtensionOf, DirectoryPart and StripName all build on the offset it
 * returns. SafeStart is a template shared by both SafeRelativePath forms; it repeats its stripping
 * of drives, share prefixes, separators and dots until a pass removes nothing. Case-insensitive
 * comparison and drive-letter upper-casing go to the platform.
 */
#include "fs/path_names.h"

#include <cstring>

#include "platform/platform.h"
#include "support/limits_and_versions.h"
#include "support/unicode.h"
#include "support/strings.h"

namespace {

bool IsSeparatorW(WideChar c) { return c == '\\' || c == '/'; }

// Characters no file name may hold (beside control characters).
constexpr const char kInvalidNameChars[] = "?*<>|\"";

// The c != 0 test matters because strchr also finds the terminator of kInvalidNameChars when
// searching for 0.
bool IsInvalidNameChar(char c) { return c != 0 && std::strchr(kInvalidNameChars, c) != nullptr; }

}  // namespace

int CompareNoCase(const char* a, const char* b) {
  return platform::CompareNoCase(a, std::strlen(a), b, std::strlen(b));
}

int CompareNoCaseN(const char* a, const char* b, size_t n) {
  return platform::CompareNoCase(a, StrLengthN(a, n), b, StrLengthN(b, n));
}

bool IsSeparator(int c) { return c == '\\' || c == '/'; }

bool IsDriveSeparator(int c) { return c == ':'; }

// Examples: "C:\dir\a.txt" gives "a.txt"; "C:a.txt" has no separator, so the drive is skipped and
// "a.txt" is returned; "a.txt" returns itself.
const char* NamePart(const char* path) {
  const char* afterSeparator = nullptr;
  for (const char* p = path; *p != 0; p = NextChar(p))
    if (IsSeparator(*p)) afterSeparator = p + 1;
  if (afterSeparator != nullptr) return afterSeparator;
  if (path[0] == 0) return path;
  // NextChar(path) == path + 1 confirms the first character is a single byte, so a double-byte
  // character whose trail byte is ':' is not taken for a drive.
  if (NextChar(path) == path + 1 && IsDriveSeparator(path[1])) return path + 2;
  return path;
}

char* NamePart(char* path) { return const_cast<char*>(NamePart(static_cast<const char*>(path))); }

const WideChar* NamePartW(const WideChar* path) {
  for (size_t i = WideLength(path); i > 0; i--)
    if (IsSeparatorW(path[i - 1])) return path + i;
  // Unlike the narrow form, there is no single-unit check: any first unit followed by ':' counts
  // as a drive.
  if (path[0] != 0 && IsDriveSeparator(path[1])) return path + 2;
  return path;
}

WideChar* NamePartW(WideChar* path) { return const_cast<WideChar*>(NamePartW(static_cast<const WideChar*>(path))); }

const char* LastCharOf(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != 0; p = NextChar(p)) last = p;
  return last;
}

namespace {

// The steps shared by the narrow and wide forms of SafeRelativePath.
template <class Char>
const Char* SafeStart(const Char* path, bool shareTestAfterDrive) {
  auto isSep = [](Char c) { return c == '\\' || c == '/'; };
  // Everything up to the last "\..\" goes: a\..\..\b\c starts at b\c.
  const Char* start = path;
  // Scanned unit by unit. Example: in "a\..\..\b\c" the last match begins at index 4, so start
  // moves to index 8, "b\c".
  for (const Char* p = path; *p != 0; p++)
    if (isSep(p[0]) && p[1] == '.' && p[2] == '.' && isSep(p[3])) start = p + 4;

  // Each pass can expose another prefix. For example, "\C:\x" loses "\" in the first pass and
  // "C:\" in the second, and the third pass changes nothing, leaving "x".
  while (*start != 0) {
    const Char* s = start;
    bool driveSkipped = false;
    if (s[0] != 0 && s[1] == ':') {
      s += 2;
      driveSkipped = true;
    }
    // The narrow form tests for a share only where the pass begins; the wide form also tests right
    // after a drive. A share prefix lacking its second backslash is left for the separator step
    // below.
    if ((!driveSkipped || shareTestAfterDrive) && s[0] == '\\' && s[1] == '\\') {
      // \\server\share\ : drop the server and the share name.
      const Char* first = s + 2;
      while (*first != 0 && *first != '\\') first++;
      if (*first == '\\') {
        const Char* second = first + 1;
        while (*second != 0 && *second != '\\') second++;
        if (*second == '\\') s = second + 1;
      }
    }
    // Leading separators and dots; dots after the last separator stay (..\.profile).
    const Char* t = s;
    // Only what lies up to the last separator of the run is dropped, so "..\.profile" keeps
    // ".profile". A ".." with no separator after it is not touched here.
    for (const Char* p = s; isSep(*p) || *p == '.'; p++)
      if (isSep(*p)) t = p + 1;
    if (t == start) break;
    start = t;
  }
  return start;
}

}  // namespace

const char* SafeRelativePath(const char* path, char* destination) {
  const char* start = SafeStart(path, false);
  // A bare ".." that survives becomes empty in the narrow form.
  if (std::strcmp(start, "..") == 0) start += 2;
  if (destination != nullptr) {
    // Copying through a stack buffer lets destination be path itself.
    char copy[kPathCapacity];
    StrCopyTerminated(copy, start, sizeof copy);
    std::strcpy(destination, copy);
  }
  return start;
}

const WideChar* SafeRelativePathW(const WideChar* path, WideChar* destination) {
  const WideChar* start = SafeStart(path, true);
  if (destination != nullptr) {
    WideChar copy[kPathCapacity];
    size_t n = WideLength(start);
    if (n > kPathCapacity - 1) n = kPathCapacity - 1;
    std::memcpy(copy, start, n * sizeof(WideChar));
    copy[n] = 0;
    std::memcpy(destination, copy, (n + 1) * sizeof(WideChar));
  }
  return start;
}

const char* ExtensionOf(const char* name) {
  const char* dot = nullptr;
  // The search begins at the name part, so dots in folder names are ignored, and the last dot
  // wins: "a.tar.gz" gives ".gz".
  for (const char* p = NamePart(name); *p != 0; p = NextChar(p))
    if (*p == '.') dot = p;
  return dot;
}

bool HasExtension(const char* name, const char* extension) {
  const char* dot = ExtensionOf(name);
  return dot != nullptr && CompareNoCase(dot + 1, extension) == 0;
}

bool HasWildcards(const char* name, const WideChar* wideName) {
  if (wideName != nullptr && wideName[0] != 0) {
    for (const WideChar* p = wideName; *p != 0; p++)
      if (*p == '*' || *p == '?') return true;
    return false;
  }
  return name != nullptr && std::strpbrk(name, "*?") != nullptr;
}

void DirectoryPart(const char* path, char* destination, size_t capacity) {
  if (capacity == 0) return;
  // Example: "dir\a.txt" gives "dir\". The copy is cut to capacity - 1 characters so the
  // terminator fits.
  size_t n = size_t(NamePart(path) - path);
  if (n > capacity - 1) n = capacity - 1;
  std::memmove(destination, path, n);
  destination[n] = 0;
}

void StripName(char* path) {
  char* name = NamePart(path);
  size_t at = size_t(name - path);
  // Examples: "\a" becomes "\"; "C:\a" and "C:a" keep "C:\" and "C:"; "C:\d\a" loses the separator
  // too and becomes "C:\d".
  if (at < 2) *name = 0;
  else if (IsDriveSeparator(path[1]) && at < 4) *name = 0;
  else name[-1] = 0;
}

bool IsValidName(const char* name) {
  if (name[0] == 0) return false;
  // A colon is allowed only in the first two bytes, so "C:" passes. The name[1] guard keeps name +
  // 2 from going past a one-character name.
  if (name[1] != 0 && std::strchr(name + 2, ':') != nullptr) return false;
  for (const char* p = name; *p != 0; p = NextChar(p))
    if ((unsigned char)*p < 32) return false;
  // Byte by byte: rejects a space right before a separator, as in "dir \a", and any of the listed
  // characters.
  for (const char* p = name; *p != 0; p++) {
    if (p[0] == ' ' && IsSeparator(p[1])) return false;
    if (IsInvalidNameChar(*p)) return false;
  }
  return true;
}

void SanitizeName(char* name) {
  for (char* p = name; *p != 0; p = NextChar(p)) {
    // The same tests as IsValidName except the empty-name case, applied one character at a time.
    bool invalid = IsInvalidNameChar(*p) || (unsigned char)*p < 32 || (*p == ':' && p - name >= 2) ||
                   (*p == ' ' && IsSeparator(p[1]));
    if (invalid) *p = '_';
  }
}

void ToBackslashes(char* path) {
  for (char* p = path; *p != 0; p = NextChar(p))
    if (*p == '/') *p = '\\';
}

char UpperDriveChar(char c) {
  if (c == 'i') return 'I';  // spared the round trip: some locales upper-case it to a dotted I
  // Other characters go from OEM to ANSI, are upper-cased by the platform and are converted back,
  // so the case mapping happens in the ANSI code page.
  char text[2] = {c, 0}, ansi[2];
  platform::OemToAnsi(text, ansi, sizeof ansi);
  ansi[0] = platform::UpperChar(ansi[0]);
  platform::AnsiToOem(ansi, text, sizeof text);
  return text[0];
}

bool IsDriveLetterPath(const char* path) {
  char letter = UpperDriveChar(path[0]);
  return letter >= 'A' && letter <= 'Z' && IsDriveSeparator(path[1]);
}

// Examples: "\\srv\share\d\f" gives "\\srv\share\"; "\\srv\share" gives the whole string; "\\srv"
// and relative paths give an empty string.
void PathRoot(const char* path, char* destination, size_t capacity) {
  if (capacity == 0) return;
  destination[0] = 0;
  if (IsDriveLetterPath(path)) {
    // The letter is written as it stands in path, not upper-cased.
    FormatString(destination, capacity, "%c:\\", path[0]);
    return;
  }
  if (path[0] != '\\' || path[1] != '\\') return;
  const char* server = std::strchr(path + 2, '\\');
  if (server == nullptr) return;
  const char* share = std::strchr(server + 1, '\\');
  size_t n = share != nullptr ? size_t(share + 1 - path) : std::strlen(path);
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(destination, path, n);
  destination[n] = 0;
}

// Example: "a.txt;3" gives 3, and with cut the name is left as "a.txt". The narrow number comes
// from ParseNumber; the wide digits are parsed here.
unsigned VersionSuffix(char* name, WideChar* wideName, bool cut) {
  unsigned version = 0;
  char* semicolon = nullptr;
  for (char* p = name; *p != 0; p = NextChar(p))
    if (*p == ';') semicolon = p;
  if (semicolon != nullptr) {
    version = ParseNumber(semicolon + 1);
    if (cut) *semicolon = 0;
  }
  if (wideName != nullptr) {
    WideChar* wideSemicolon = nullptr;
    for (WideChar* p = wideName; *p != 0; p++)
      if (*p == ';') wideSemicolon = p;
    if (wideSemicolon != nullptr) {
      unsigned wideVersion = 0;
      for (WideChar* p = wideSemicolon + 1; *p >= '0' && *p <= '9'; p++) wideVersion = wideVersion * 10 + (*p - '0');
      if (version == 0) version = wideVersion;
      if (cut) *wideSemicolon = 0;
    }
  }
  return version;
}
