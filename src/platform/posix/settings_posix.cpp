// Environment references, the program-files folder and the remembered
// destination folders of the Linux build.
//
// The remembered folders live in $XDG_CONFIG_HOME/zendor-sfx/saved-paths (the
// configuration folder being ~/.config when the variable is not set or not an
// absolute path), one "name=folder" line each, with the value names the
// Windows build uses in the registry. In both parts a backslash is written as
// "\\" and a line break as "\n", and an "=" of the name as "\=", so that any
// name and folder survive the trip. The file is replaced as a whole (a new
// file renamed over the old one), so a reader never sees half of it.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

char PathSeparator() { return '/'; }

void ExpandEnvironmentText(const char* text, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t length = 0;
  auto put = [&](const char* piece, size_t n) {
    if (n > capacity - 1 - length) n = capacity - 1 - length;
    memcpy(out + length, piece, n);
    length += n;
  };
  const char* p = text;
  while (*p != 0 && length < capacity - 1) {
    const char* close = *p == '%' ? strchr(p + 1, '%') : nullptr;
    if (close == nullptr || close == p + 1) {
      // Not a reference: the character stays (a "%%" stays whole).
      size_t n = close == p + 1 ? 2 : 1;
      put(p, n);
      p += n;
      continue;
    }
    char name[256];
    size_t nameLength = size_t(close - p - 1);
    const char* value = nullptr;
    if (nameLength < sizeof name) {
      memcpy(name, p + 1, nameLength);
      name[nameLength] = 0;
      value = getenv(name);
    }
    if (value != nullptr) {
      put(value, strlen(value));
      p = close + 1;
    } else {
      // An unknown name stays as written; its closing "%" may open the next one.
      put(p, size_t(close - p));
      p = close;
    }
  }
  out[length] = 0;
}

namespace {

// Copies `a` and `b` joined into out; false when it does not fit.
bool Join(char* out, size_t capacity, const char* a, const char* b) {
  int n = snprintf(out, capacity, "%s%s", a, b);
  return n >= 0 && size_t(n) < capacity;
}

bool HomeFolder(char* out, size_t capacity) {
  const char* home = getenv("HOME");
  return home != nullptr && home[0] == '/' && Join(out, capacity, home, "");
}

}  // namespace

bool GetProgramFilesFolder(char* out, size_t capacity) {
  const char* chosen = getenv("ZENDOR_PROGRAM_FILES");
  if (chosen != nullptr && chosen[0] != 0) return Join(out, capacity, chosen, "");
  char home[1024];
  return HomeFolder(home, sizeof home) && Join(out, capacity, home, "/.local/opt");
}

namespace {

constexpr size_t kSavedPathsLimit = 1 << 20;  // a larger file is not ours to read

// The folder of the file; created (mode 0700) when `create` is set.
bool SavedPathsFolder(char* out, size_t capacity, bool create) {
  char config[1024];
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    if (!Join(config, sizeof config, xdg, "")) return false;
  } else {
    char home[1024];
    if (!HomeFolder(home, sizeof home) || !Join(config, sizeof config, home, "/.config")) return false;
  }
  if (!Join(out, capacity, config, "/zendor-sfx")) return false;
  if (create) {
    if (mkdir(config, 0700) != 0 && errno != EEXIST) return false;
    if (mkdir(out, 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool SavedPathsFile(char* out, size_t capacity, bool create) {
  char folder[1024];
  return SavedPathsFolder(folder, sizeof folder, create) && Join(out, capacity, folder, "/saved-paths");
}

// The whole file in a heap block (terminated), or null when there is none.
char* ReadWholeFile(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  char* text = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kSavedPathsLimit) {
    size_t size = size_t(st.st_size);
    text = static_cast<char*>(malloc(size + 1));
    size_t done = 0;
    while (text != nullptr && done < size) {
      ssize_t n = read(fd, text + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    if (text != nullptr) text[done] = 0;
  }
  close(fd);
  return text;
}

// Appends `text` escaped; with `isName` an "=" is escaped too.
void AppendEscaped(FILE* out, const char* text, bool isName) {
  for (const char* p = text; *p != 0; p++) {
    if (*p == '\\') fputs("\\\\", out);
    else if (*p == '\n') fputs("\\n", out);
    else if (*p == '\r') fputs("\\r", out);
    else if (*p == '=' && isName) fputs("\\=", out);
    else fputc(*p, out);
  }
}

// Reads one escaped part of `line` up to an unescaped `end` character (or the
// end of the line) into out; returns where the part ended, or null when it
// does not fit.
const char* ReadEscaped(const char* line, char end, char* out, size_t capacity) {
  size_t length = 0;
  const char* p = line;
  while (*p != 0 && *p != '\n' && *p != end) {
    char c = *p++;
    if (c == '\\' && *p != 0 && *p != '\n') {
      c = *p++;
      if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
    }
    if (length + 1 >= capacity) return nullptr;
    out[length++] = c;
  }
  out[length] = 0;
  return p;
}

// Finds the line of `valueName`: the start of the line and, in `value`, its folder.
const char* FindSavedLine(const char* text, const char* valueName, char* value, size_t capacity) {
  for (const char* line = text; line != nullptr && *line != 0;) {
    const char* next = strchr(line, '\n');
    char name[4096];
    const char* at = ReadEscaped(line, '=', name, sizeof name);
    if (at != nullptr && *at == '=' && strcmp(name, valueName) == 0) {
      if (ReadEscaped(at + 1, '\n', value, capacity) != nullptr) return line;
    }
    line = next != nullptr ? next + 1 : nullptr;
  }
  return nullptr;
}

}  // namespace

bool ReadSavedPath(const char* valueName, char* out, size_t capacity) {
  char file[1024];
  if (capacity == 0 || !SavedPathsFile(file, sizeof file, false)) return false;
  char* text = ReadWholeFile(file);
  if (text == nullptr) return false;
  bool found = FindSavedLine(text, valueName, out, capacity) != nullptr;
  free(text);
  return found;
}

bool WriteSavedPath(const char* valueName, const char* path) {
  char file[1024], temporary[1100];
  if (!SavedPathsFile(file, sizeof file, true) || !Join(temporary, sizeof temporary, file, ".XXXXXX")) return false;
  int fd = mkstemp(temporary);
  if (fd < 0) return false;
  FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    close(fd);
    unlink(temporary);
    return false;
  }
  // Every other line stays as it was; this name's line comes last.
  char* text = ReadWholeFile(file);
  for (const char* line = text; line != nullptr && *line != 0;) {
    const char* next = strchr(line, '\n');
    size_t length = next != nullptr ? size_t(next - line) : strlen(line);
    char name[4096];
    const char* at = ReadEscaped(line, '=', name, sizeof name);
    bool same = at != nullptr && *at == '=' && strcmp(name, valueName) == 0;
    if (!same && length > 0) {
      fwrite(line, 1, length, out);
      fputc('\n', out);
    }
    line = next != nullptr ? next + 1 : nullptr;
  }
  free(text);
  AppendEscaped(out, valueName, true);
  fputc('=', out);
  AppendEscaped(out, path, false);
  fputc('\n', out);
  bool written = fflush(out) == 0 && fsync(fileno(out)) == 0;
  written = fclose(out) == 0 && written;
  if (!written || rename(temporary, file) != 0) {
    unlink(temporary);
    return false;
  }
  return true;
}

}  // namespace platform
