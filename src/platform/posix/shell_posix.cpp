// The shell's services in the Linux build. A program is started directly
// (posix_spawn, never a shell command line): an executable file as it is, a
// script with a "#!" line through the interpreter that line names, anything
// else handed to the desktop's opener (xdg-open). The parameter text becomes
// the arguments by the rules of a Windows command line. Shortcuts are desktop
// entries; the temporary folder is a private folder under $TMPDIR or /tmp.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "platform/shell.h"
#include "support/growable_array.h"

extern char** environ;

namespace platform {

namespace {

constexpr size_t kPathBytes = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Appends one argument to `out` (zero-terminated), read from `p` by the
// Windows rules: blanks separate arguments outside double quotes; 2n
// backslashes before a quote give n backslashes and the quote opens or closes
// a quoted stretch, 2n+1 give n backslashes and a literal quote; two quotes
// inside a quoted stretch give one; other backslashes are literal. Returns
// the position after the argument.
const char* TakeWindowsArgument(const char* p, char** out) {
  bool quoted = false;
  while (*p != 0 && (quoted || !IsBlank(*p))) {
    size_t backslashes = 0;
    while (*p == '\\') {
      backslashes++;
      p++;
    }
    if (*p == '"') {
      for (size_t i = 0; i < backslashes / 2; i++) *(*out)++ = '\\';
      if (backslashes % 2 == 1) {
        *(*out)++ = '"';
      } else if (quoted && p[1] == '"') {
        *(*out)++ = '"';
        p++;
      } else {
        quoted = !quoted;
      }
      p++;
      continue;
    }
    for (size_t i = 0; i < backslashes; i++) *(*out)++ = '\\';
    if (*p != 0 && (quoted || !IsBlank(*p))) *(*out)++ = *p++;
  }
  *(*out)++ = 0;
  return p;
}

// The arguments of a program started with `parameters`, after `leading`
// arguments of its own: a null-terminated array whose texts live in the same
// block. Null when memory runs out.
char** BuildArguments(const char* const* leading, size_t leadingCount, const char* parameters) {
  if (parameters == nullptr) parameters = "";
  size_t length = strlen(parameters);
  size_t most = leadingCount + length / 2 + 2;  // every argument takes a character and a blank
  size_t textBytes = 2 * length + 2;
  for (size_t i = 0; i < leadingCount; i++) textBytes += strlen(leading[i]) + 1;
  char** argv = static_cast<char**>(malloc(most * sizeof(char*) + textBytes));
  if (argv == nullptr) return nullptr;
  char* text = reinterpret_cast<char*>(argv + most);
  size_t count = 0;
  for (size_t i = 0; i < leadingCount; i++) {
    argv[count++] = text;
    text = stpcpy(text, leading[i]) + 1;
  }
  for (const char* p = parameters;;) {
    while (IsBlank(*p)) p++;
    if (*p == 0) break;
    argv[count++] = text;
    p = TakeWindowsArgument(p, &text);
  }
  argv[count] = nullptr;
  return argv;
}

// The interpreter and its one optional argument from a "#!" line, as the
// kernel reads them. False when the file does not start with "#!".
bool ReadInterpreterLine(const char* file, char* line, size_t capacity, char** interpreter, char** argument) {
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = read(fd, line, capacity - 1);
  close(fd);
  if (n < 3 || line[0] != '#' || line[1] != '!') return false;
  line[n] = 0;
  line[strcspn(line, "\n")] = 0;
  char* p = line + 2;
  while (IsBlank(*p)) p++;
  *interpreter = p;
  while (*p != 0 && !IsBlank(*p)) p++;
  if (*p != 0) *p++ = 0;
  while (IsBlank(*p)) p++;
  char* end = p + strlen(p);
  while (end > p && IsBlank(end[-1])) *--end = 0;
  *argument = *p != 0 ? p : nullptr;
  return **interpreter != 0;
}

bool Spawn(const char* path, char** argv, bool searchPath, ProcessHandle* process) {
  if (argv == nullptr) return false;
  pid_t pid;
  int failed = searchPath ? posix_spawnp(&pid, path, nullptr, nullptr, argv, environ)
                          : posix_spawn(&pid, path, nullptr, nullptr, argv, environ);
  free(argv);
  if (failed != 0) return false;
  *process = ProcessHandle(pid);
  return true;
}

// The exit code of the last process WaitForProcess saw end.
pid_t endedProcess = 0;
int endedExitCode = -1;

}  // namespace

bool StartProgram(const StartRequest& request, ProcessHandle* process, bool* isDocument) {
  *process = kNoProcess;
  *isDocument = false;
  NativeName program(request.program, nullptr);
  const char* path = program.path;
  struct stat st;
  // As on Windows, a program may be named without its ".exe".
  size_t length = strlen(path);
  if (stat(path, &st) != 0 && length + 4 < sizeof program.buffer) {
    strcpy(program.buffer + length, ".exe");
    if (stat(path, &st) != 0) program.buffer[length] = 0;
  }
  if (stat(path, &st) != 0) {
    // A bare name that names no file here is looked for along PATH.
    if (strchr(path, '/') != nullptr) return false;
    const char* leading[] = {path};
    return Spawn(path, BuildArguments(leading, 1, request.parameters), true, process);
  }
  if (S_ISREG(st.st_mode) && access(path, X_OK) == 0) {
    const char* leading[] = {path};
    return Spawn(path, BuildArguments(leading, 1, request.parameters), false, process);
  }
  char line[256];
  char *interpreter, *argument;
  if (S_ISREG(st.st_mode) && ReadInterpreterLine(path, line, sizeof line, &interpreter, &argument)) {
    const char* leading[] = {interpreter, argument != nullptr ? argument : path, path};
    return Spawn(interpreter, BuildArguments(leading, argument != nullptr ? 3 : 2, request.parameters), false, process);
  }
  // A document (or a folder): the desktop opens it with the program it
  // chooses, which gets the file alone.
  *isDocument = true;
  const char* leading[] = {"xdg-open", path};
  return Spawn("xdg-open", BuildArguments(leading, 2, nullptr), true, process);
}

void WaitUntilIdle(ProcessHandle, uint32_t) {}

void WaitForProcess(ProcessHandle process) {
  if (process == kNoProcess) return;
  int status;
  pid_t pid;
  do pid = waitpid(pid_t(process), &status, 0);
  while (pid < 0 && errno == EINTR);
  if (pid != pid_t(process)) return;
  endedProcess = pid;
  endedExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

int ProcessExitCode(ProcessHandle process) {
  return process != kNoProcess && pid_t(process) == endedProcess ? endedExitCode : -1;
}

// A process that was not waited for runs on; the system collects it.
void CloseProcess(ProcessHandle) {}

// No elevation on Linux: an inaccessible destination is reported.
bool StartElevatedCopy(const char*, ProcessHandle*) { return false; }
bool OfferSecret(const char*, char*, size_t) { return false; }
bool TakeOfferedSecret(const char*, char*, size_t) { return false; }

// ---- Shortcuts -------------------------------------------------------------

namespace {

// $NAME when it is an absolute path, else $HOME followed by `fallback`.
bool BaseFolder(const char* name, const char* fallback, char* out, size_t capacity) {
  const char* value = getenv(name);
  if (value != nullptr && value[0] == '/') return size_t(snprintf(out, capacity, "%s", value)) < capacity;
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] == 0) return false;
  return size_t(snprintf(out, capacity, "%s/%s", home, fallback)) < capacity;
}

// What `xdg-user-dir DESKTOP` prints, without its line end.
bool DesktopFromUserDirs(char* out, size_t capacity) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>("xdg-user-dir"), const_cast<char*>("DESKTOP"), nullptr};
  pid_t pid;
  bool started = posix_spawnp(&pid, "xdg-user-dir", &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  size_t length = 0;
  ssize_t n;
  while (started && length + 1 < capacity && (n = read(pipeFds[0], out + length, capacity - 1 - length)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    length += size_t(n);
  }
  close(pipeFds[0]);
  int status = 1;
  if (started) waitpid(pid, &status, 0);
  out[length] = 0;
  out[strcspn(out, "\n")] = 0;
  return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 && out[0] == '/';
}

// Appends a desktop-entry string value: "\" and control characters escaped,
// and (for Exec) "%" doubled, since it starts a field code there.
void PutValue(GrowableArray<char>& out, const char* text, bool inExec) {
  for (const char* p = text; *p != 0; p++) {
    if (*p == '\\') out.Append("\\\\", 2);
    else if (*p == '\n') out.Append("\\n", 2);
    else if (*p == '\t') out.Append("\\t", 2);
    else if (*p == '\r') out.Append("\\r", 2);
    else if (*p == '%' && inExec) out.Append("%%", 2);
    else out.Push(*p);
  }
}

// One argument of Exec: in double quotes when it holds a reserved character,
// with '"', '`', '$' and '\' escaped inside them.
void PutExecArgument(GrowableArray<char>& out, const char* argument) {
  bool quote = argument[0] == 0 || strpbrk(argument, " \t\n\"'\\><~|&;$*?#()`=") != nullptr;
  if (!quote) return PutValue(out, argument, true);
  char escaped[kPathBytes * 2];
  char* q = escaped;
  *q++ = '"';
  for (const char* p = argument; *p != 0 && q < escaped + sizeof escaped - 3; p++) {
    if (strchr("\"`$\\", *p) != nullptr) *q++ = '\\';
    *q++ = *p;
  }
  *q++ = '"';
  *q = 0;
  PutValue(out, escaped, true);
}

void PutLine(GrowableArray<char>& out, const char* key, const char* value, bool inExec = false) {
  out.Append(key, strlen(key));
  if (value[0] == ' ') {  // a leading space would be trimmed
    out.Append("\\s", 2);
    value++;
  }
  PutValue(out, value, inExec);
  out.Push('\n');
}

}  // namespace

bool GetShortcutFolder(ShortcutFolder folder, char* out, size_t capacity) {
  switch (folder) {
    case ShortcutFolder::Programs:
    case ShortcutFolder::StartMenu:
      return BaseFolder("XDG_DATA_HOME", ".local/share", out, capacity) &&
             strlen(out) + 13 < capacity && strcat(out, "/applications");
    case ShortcutFolder::Startup:
      return BaseFolder("XDG_CONFIG_HOME", ".config", out, capacity) && strlen(out) + 10 < capacity &&
             strcat(out, "/autostart");
    default:
      return DesktopFromUserDirs(out, capacity) || BaseFolder("", "Desktop", out, capacity);
  }
}

bool CreateShortcut(const Shortcut& shortcut) {
  NativeName link(shortcut.linkPath, nullptr);
  char* path = link.buffer;  // the entry is named like the link, with ".desktop" for ".lnk"
  size_t length = strlen(path);
  if (length < 4 || length + 5 > sizeof link.buffer) return false;
  strcpy(path + length - 4, ".desktop");
  const char* name = strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  char title[kPathBytes];
  snprintf(title, sizeof title, "%.*s", int(strlen(name) - 8), name);
  NativeName target(shortcut.target, nullptr);

  GrowableArray<char> text;
  PutLine(text, "[Desktop Entry]\nType=Application\nName=", title);
  if (shortcut.description != nullptr) PutLine(text, "Comment=", shortcut.description);
  text.Append("Exec=", 5);
  PutExecArgument(text, target.path);
  char** arguments = BuildArguments(nullptr, 0, shortcut.arguments);
  if (arguments == nullptr) return false;
  for (char** argument = arguments; *argument != nullptr; argument++) {
    text.Push(' ');
    PutExecArgument(text, *argument);
  }
  free(arguments);
  text.Push('\n');
  if (shortcut.workingFolder != nullptr) PutLine(text, "Path=", NativeName(shortcut.workingFolder, nullptr).path);
  if (shortcut.iconFile != nullptr) {
    // An icon is a name from the theme or an absolute file; the file named by
    // the script is relative to the destination.
    NativeName file(shortcut.iconFile, nullptr);
    char icon[PATH_MAX];
    if (file.path[0] == '/' || realpath(file.path, icon) == nullptr) snprintf(icon, sizeof icon, "%s", file.path);
    PutLine(text, "Icon=", icon);
  }

  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t written;
  bool ok = WriteFile(fd, text.data(), text.size(), &written);
  return close(fd) == 0 && ok;
}

void NotifyFolderChanged(const char*) {}

// ---- The temporary folder --------------------------------------------------

bool GetTempFolder(char* out, size_t capacity) {
  const char* folder = getenv("TMPDIR");
  if (folder == nullptr || folder[0] != '/') folder = "/tmp";
  size_t length = strlen(folder);
  bool slash = folder[length - 1] == '/';
  return size_t(snprintf(out, capacity, "%s%s", folder, slash ? "" : "/")) < capacity;
}

// mkdir neither follows nor replaces a link of the name: it is an existing name.
PrivateFolderResult MakePrivateFolder(const char* name) {
  NativeName native(name, nullptr);
  if (mkdir(native.path, 0700) == 0) return PrivateFolderResult::Created;
  return errno == EEXIST ? PrivateFolderResult::Exists : PrivateFolderResult::Failed;
}

}  // namespace platform
