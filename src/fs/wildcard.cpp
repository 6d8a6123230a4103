#include "fs/wildcard.h"

#include <cstring>

#include "fs/path_names.h"
#include "platform/platform.h"
#include "support/strings.h"

namespace {

bool HasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

// The name part of the temporary files that output is written under before it
// replaces its target: a wildcard never selects them.
bool IsTemporaryOutputName(const char* name) { return CompareNoCaseN(NamePart(name), "__kov_", 6) == 0; }

// The asterisk at the head of `mask` against `name`.
bool MatchAsterisk(const char* mask, const char* name) {
  const char* rest = mask + 1;
  if (*rest == 0) return true;
  if (*rest == '.') {
    if (rest[1] == '*' && rest[2] == 0) return true;  // "*.*" also takes names without a dot
    const char* dot = std::strchr(name, '.');
    if (rest[1] == 0) return dot == nullptr || dot[1] == 0;  // "*." takes names without an extension
    if (dot != nullptr) {
      name = dot;
      if (!HasWildcard(rest) && std::strchr(dot + 1, '.') == nullptr) return CompareNoCase(rest + 1, dot + 1) == 0;
    }
  }
  // The rest of the mask is never tried against the empty end of the name.
  for (const char* p = name; *p != 0; p++)
    if (WildMatch(rest, p)) return true;
  return false;
}

}  // namespace

bool WildMatch(const char* mask, const char* name) {
  for (;;) {
    if (*mask == 0) return *name == 0;
    if (*mask == '*') return MatchAsterisk(mask, name);
    if (*mask == '?') {
      if (*name == 0) return false;
    } else if (platform::UpperChar(*mask) != platform::UpperChar(*name)) {
      // "abc." also matches "abc".
      if (*mask == '.' && *name == 0) return WildMatch(mask + 1, name);
      return false;
    }
    mask++;
    name++;
  }
}

bool MaskMatch(const char* mask, const char* name) {
  size_t maskLength = std::strlen(mask);
  if (std::strlen(name) >= maskLength && CompareNoCaseN(name, mask, maskLength) == 0 &&
      (name[maskLength] == 0 || IsSeparator(name[maskLength])))
    return true;

  char maskDir[1024], nameDir[1024];
  DirectoryPart(mask, maskDir, sizeof maskDir);
  DirectoryPart(name, nameDir, sizeof nameDir);
  if (CompareNoCase(mask, nameDir) == 0) return true;
  if (HasWildcard(maskDir)) return WildMatch(mask, name);

  if (HasWildcard(mask)) {
    // A wildcard mask also selects files in the folders below its own.
    if (maskDir[0] != 0 && CompareNoCaseN(nameDir, maskDir, std::strlen(maskDir)) != 0) return false;
  } else if (CompareNoCase(maskDir, nameDir) != 0) {
    return false;
  }
  if (IsTemporaryOutputName(name)) return false;
  return WildMatch(NamePart(mask), NamePart(name));
}

bool MatchesAllFilesMask(const char* name) {
  // The mask "*" names a file or folder "*" literally as well.
  if (name[0] == '*' && (name[1] == 0 || IsSeparator(name[1]))) return true;
  return !IsTemporaryOutputName(name);
}
