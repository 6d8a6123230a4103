#include "kovpack/volume_names.h"

#include <cctype>

namespace kovpack {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

size_t FinalComponentStart(const std::string& name) {
  size_t pos = name.find_last_of("\\/");
  return pos == std::string::npos ? 0 : pos + 1;
}

// Position of the dot that starts the extension, or npos.
size_t ExtensionDot(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < FinalComponentStart(name)) return std::string::npos;
  return dot;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; i++)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return i == a.size() && b[i] == 0;
}

// Gives the name the archive extension where the module file had its own.
void NormalizeExtension(std::string& name) {
  size_t dot = ExtensionDot(name);
  if (dot == std::string::npos) {
    name += ".kov";
    return;
  }
  std::string extension = name.substr(dot + 1);
  if (extension.empty() || EqualsNoCase(extension, "exe") || EqualsNoCase(extension, "sfx"))
    name.replace(dot + 1, std::string::npos, "kov");
}

// A digit that passes 9 becomes "0" and carries into the digit before it; in
// front of the first digit a "1" is inserted.
void IncrementNewNaming(std::string& name) {
  size_t p = VolumeNumberPart(name);
  while (true) {
    if (++name[p] != '9' + 1) return;
    name[p] = '0';
    if (p == 0 || !IsDigit(name[p - 1])) {
      name.insert(p, "1");
      return;
    }
    p--;
  }
}

// The three characters after the dot count up; a carry into the first one
// only changes it (k -> l) unless it too passes 9, when it becomes "A".
void IncrementOldNaming(std::string& name) {
  size_t dot = ExtensionDot(name);
  if (dot + 3 >= name.size() || !IsDigit(name[dot + 2]) || !IsDigit(name[dot + 3])) {
    name.replace(dot + 2, std::string::npos, "00");
    return;
  }
  size_t p = dot + 3;
  while (true) {
    if (++name[p] != '9' + 1) return;
    if (name[p - 1] == '.') {
      name[p] = 'A';
      return;
    }
    name[p] = '0';
    p--;
  }
}

}  // namespace

size_t VolumeNumberPart(const std::string& name) {
  if (name.empty()) return 0;
  size_t candidate = name.size() - 1;
  while (candidate > 0 && !IsDigit(name[candidate])) candidate--;
  size_t p = candidate;
  while (p > 0 && IsDigit(name[p])) p--;
  // An earlier number counts when a dot of the final component stands before it.
  size_t firstDot = name.find('.', FinalComponentStart(name));
  while (name[p] != '.') {
    if (IsDigit(name[p]) && p != candidate) {
      if (firstDot < p) candidate = p;
      break;
    }
    if (p == 0) break;
    p--;
  }
  return candidate;
}

std::string NextVolumeName(const std::string& name, bool oldNaming) {
  std::string next = name;
  NormalizeExtension(next);
  if (oldNaming)
    IncrementOldNaming(next);
  else
    IncrementNewNaming(next);
  return next;
}

std::string FirstVolumeName(const std::string& requested, bool newNaming) {
  if (!newNaming) return requested;
  size_t dot = ExtensionDot(requested);
  size_t stemEnd = dot == std::string::npos ? requested.size() : dot;
  if (stemEnd > FinalComponentStart(requested) && IsDigit(requested[stemEnd - 1])) return requested;
  std::string first = requested;
  first.insert(stemEnd, ".part1");
  return first;
}

std::vector<std::string> VolumeNames(const std::string& first, size_t count, bool newNaming) {
  std::vector<std::string> names;
  if (count == 0) return names;
  names.push_back(first);
  while (names.size() < count) names.push_back(NextVolumeName(names.back(), !newNaming));
  return names;
}

}  // namespace kovpack
