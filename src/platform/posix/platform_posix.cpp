// Linux implementation of the platform boundary. The narrow code page is UTF-8,
// so narrow names are used as they are; features that exist only on Windows
// (short names, security descriptors, streams) are reported absent elsewhere.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/utf8.h"

namespace platform {

namespace {

}  // namespace

timespec FileTimeToTimespec(uint64_t fileTime) {
  timespec ts;
  int64_t ticks = int64_t(fileTime) - kEpochDifference * kTicksPerSecond;
  int64_t seconds = ticks / kTicksPerSecond;
  int64_t rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    seconds--;
  }
  ts.tv_sec = time_t(seconds);
  ts.tv_nsec = long(rest * 100);
  return ts;
}

// The permission bits that carry `attributes`: read-only clears every write
// bit, anything else gives the owner write permission.
mode_t ModeWithAttributes(mode_t mode, uint32_t attributes) {
  mode &= 07777;
  if (attributes & kAttrReadOnly) return mode & mode_t(~0222);
  return mode | S_IWUSR;
}

// Access and modification times for futimens/utimensat; absent ones are omitted.
void MakeTimes(timespec times[2], const uint64_t* access, const uint64_t* modification) {
  times[0].tv_sec = times[1].tv_sec = 0;
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  if (access) times[0] = FileTimeToTimespec(*access);
  if (modification) times[1] = FileTimeToTimespec(*modification);
}

// ---- Files -----------------------------------------------------------------

FileHandle OpenExisting(const char* name, const WideChar* wideName, bool update, bool shareWrite) {
  NativeName native(name, wideName);
  int fd = open(native.path, (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return kNoFile;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kNoFile;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

FileHandle CreateAlways(const char* name, const WideChar* wideName) {
  NativeName native(name, wideName);
  int fd = open(native.path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? kNoFile : fd;
}

int64_t ReadFile(FileHandle file, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(int(file), buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

bool WriteFile(FileHandle file, const void* buffer, size_t size, size_t* written) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(int(file), p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  if (written) *written = done;
  return done == size;
}

bool SeekFile(FileHandle file, int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  return lseek(int(file), off_t(offset), whence) != off_t(-1);
}

int64_t TellFile(FileHandle file) { return lseek(int(file), 0, SEEK_CUR); }

bool TruncateFile(FileHandle file) {
  off_t position = lseek(int(file), 0, SEEK_CUR);
  return position >= 0 && ftruncate(int(file), position) == 0;
}

bool SetFileLength(FileHandle file, int64_t length) { return ftruncate(int(file), off_t(length)) == 0; }

bool CloseFile(FileHandle file) { return close(int(file)) == 0; }

bool IsCharacterDeviceOrPipe(FileHandle file) {
  struct stat st;
  if (fstat(int(file), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool SetFileTimes(FileHandle file, const uint64_t* creation, const uint64_t* access, const uint64_t* modification) {
  (void)creation;  // Linux keeps no settable creation time.
  timespec times[2];
  MakeTimes(times, access, modification);
  return futimens(int(file), times) == 0;
}

// ---- Names -----------------------------------------------------------------

uint32_t GetAttributes(const char* name, const WideChar* wideName) {
  NativeName native(name, wideName);
  struct stat st;
  if (stat(native.path, &st) != 0) return kInvalidAttributes;
  return AttributesFromMode(st.st_mode);
}

bool GetTimesByName(const char* name, const WideChar* wideName, uint64_t* creation, uint64_t* access,
                    uint64_t* modification) {
  NativeName native(name, wideName);
  struct statx st;
  if (statx(AT_FDCWD, native.path, 0, STATX_ATIME | STATX_MTIME | STATX_BTIME, &st) != 0) return false;
  auto toFileTime = [](const statx_timestamp& t) { return TimespecToFileTime(timespec{time_t(t.tv_sec), long(t.tv_nsec)}); };
  *creation = (st.stx_mask & STATX_BTIME) ? toFileTime(st.stx_btime) : 0;
  *access = (st.stx_mask & STATX_ATIME) ? toFileTime(st.stx_atime) : 0;
  *modification = (st.stx_mask & STATX_MTIME) ? toFileTime(st.stx_mtime) : 0;
  return true;
}

bool SetAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
  NativeName native(name, wideName);
  struct stat st;
  if (stat(native.path, &st) != 0) return false;
  // As on Windows, read-only does not stop files being created in a folder: a
  // folder keeps its write permission whatever the attribute word says.
  if (S_ISDIR(st.st_mode)) return true;
  mode_t mode = ModeWithAttributes(st.st_mode, attributes);
  if (mode == (st.st_mode & 07777)) return true;  // nothing to change: spare the system call
  return chmod(native.path, mode) == 0;
}

bool RemoveFile(const char* name, const WideChar* wideName) {
  NativeName native(name, wideName);
  return unlink(native.path) == 0;
}

MakeDirResult MakeDirectory(const char* name, const WideChar* wideName) {
  NativeName native(name, wideName);
  if (mkdir(native.path, 0777) == 0) return MakeDirResult::Created;
  return errno == ENOENT ? MakeDirResult::BadPath : MakeDirResult::Failed;
}

bool SetDirectoryTimes(const char* name, const uint64_t* creation, const uint64_t* access, const uint64_t* modification) {
  (void)creation;
  timespec times[2];
  MakeTimes(times, access, modification);
  NativeName native(name, nullptr);
  return utimensat(AT_FDCWD, native.path, times, 0) == 0;
}

bool RenameFile(const char* from, const char* to) {
  NativeName nativeFrom(from, nullptr), nativeTo(to, nullptr);
  return rename(nativeFrom.path, nativeTo.path) == 0;
}

bool GetFullPath(const char* name, char* out, size_t capacity) {
  NativeName native(name, nullptr);
  char cwd[PATH_MAX];
  size_t length;
  if (native.path[0] == '/') {
    length = strlen(native.path);
    if (length + 1 > capacity) return false;
    memcpy(out, native.path, length + 1);
    return true;
  }
  if (getcwd(cwd, sizeof cwd) == nullptr) return false;
  length = strlen(cwd) + 1 + strlen(native.path);
  if (length + 1 > capacity) return false;
  strcpy(out, cwd);
  strcat(out, "/");
  strcat(out, native.path);
  return true;
}

bool SetCurrentDir(const char* name, const WideChar* wideName) {
  NativeName native(name, wideName);
  return chdir(native.path) == 0;
}

bool GetCurrentDir(char* out, size_t capacity) { return getcwd(out, capacity) != nullptr; }

bool SupportsWriteAccessTest() { return true; }

bool RefusesWindowsInvalidNames() { return false; }

uint32_t LastError() {
  switch (errno) {
    case 0: return 0;
    case EACCES:
    case EPERM:
    case EROFS: return kErrorAccessDenied;
    case ENOENT:
    case ENOTDIR: return kErrorPathNotFound;
    case EEXIST: return kErrorAlreadyExists;
    case ENODATA: return kErrorNoMoreFiles;
    default: return 31;  // a general failure
  }
}

void SetLastError(uint32_t error) {
  switch (error) {
    case 0: errno = 0; break;
    case kErrorAccessDenied: errno = EACCES; break;
    case kErrorFileNotFound:
    case kErrorPathNotFound: errno = ENOENT; break;
    case kErrorAlreadyExists: errno = EEXIST; break;
    case kErrorNoMoreFiles: errno = ENODATA; break;
    default: errno = EIO; break;
  }
}

// ---- Times -----------------------------------------------------------------

bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime* out, uint64_t* localFileTime) {
  timespec ts = FileTimeToTimespec(fileTime);
  tm local;
  if (localtime_r(&ts.tv_sec, &local) == nullptr) return false;
  out->year = local.tm_year + 1900;
  out->month = local.tm_mon + 1;
  out->day = local.tm_mday;
  out->hour = local.tm_hour;
  out->minute = local.tm_min;
  out->second = local.tm_sec;
  out->weekday = local.tm_wday;
  if (localFileTime) *localFileTime = fileTime + uint64_t(int64_t(local.tm_gmtoff) * kTicksPerSecond);
  return true;
}

namespace {
// Seconds by which local time is ahead of UTC at `moment`.
bool LocalOffset(time_t moment, long* offset) {
  tm local;
  if (localtime_r(&moment, &local) == nullptr) return false;
  *offset = local.tm_gmtoff;
  return true;
}
}  // namespace

// What mktime does, without its cost: glibc's mktime checks the time-zone file
// again on every call (two system calls for each extracted file), localtime_r
// only on its first.
bool LocalCalendarToFileTime(const CalendarTime& time, uint64_t localRemainder, uint64_t* fileTime) {
  tm local = CalendarToTm(time);
  // The local clock reading as if it were UTC; the moment is that minus the
  // offset in force then. The offset at the reading itself is a first guess,
  // and the offset at the guessed moment settles it (a reading in the hour that
  // a clock change skips or repeats gets one of its two meanings).
  time_t reading = timegm(&local);
  if (reading == time_t(-1) && time.year != 1969) return false;
  long offset = 0;
  if (!LocalOffset(reading, &offset) || !LocalOffset(reading - offset, &offset)) return false;
  time_t seconds = reading - offset;
  *fileTime = uint64_t((int64_t(seconds) + kEpochDifference) * kTicksPerSecond) + localRemainder;
  return true;
}

// ---- Code pages ------------------------------------------------------------

bool AnsiToWide(const char* text, WideChar* out, size_t capacity) { return Utf8ToUtf16(text, out, capacity); }

bool WideToAnsi(const WideChar* text, char* out, size_t capacity) { return Utf16ToUtf8(text, out, capacity); }

void OemToAnsi(const char* text, char* out, size_t capacity) {
  if (capacity == 0) return;
  if (out != text) {
    size_t n = strnlen(text, capacity - 1);
    memmove(out, text, n);
    out[n] = 0;
  }
}

void AnsiToOem(const char* text, char* out, size_t capacity) { OemToAnsi(text, out, capacity); }

int CompareNoCase(const char* a, size_t aLength, const char* b, size_t bLength) {
  // UTF-8: ASCII letters compare without regard to case, other bytes as they are.
  size_t n = aLength < bLength ? aLength : bLength;
  for (size_t i = 0; i < n; i++) {
    int ca = (unsigned char)UpperChar(a[i]), cb = (unsigned char)UpperChar(b[i]);
    if (ca != cb) return ca - cb;
  }
  return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool GetLeadBytes(bool leadBytes[256]) {
  // UTF-8 is stepped byte by byte: no byte of it can be mistaken for a separator.
  for (int i = 0; i < 256; i++) leadBytes[i] = false;
  return false;
}

// ---- Process ---------------------------------------------------------------

bool IsNtPlatform() { return false; }

void RestrictLibrarySearch() {}

namespace {
char* commandLine = nullptr;
}


const char* GetCommandLineText() { return commandLine; }

bool GetModulePath(char* out, size_t capacity) {
  ssize_t n = readlink("/proc/self/exe", out, capacity - 1);
  if (n <= 0) return false;
  out[n] = 0;
  return true;
}

bool SetEnvVar(const char* name, const char* value) { return setenv(name, value, 1) == 0; }

bool GetEnvVar(const char* name, char* out, size_t capacity) {
  const char* value = getenv(name);
  if (value == nullptr || strlen(value) + 1 > capacity) return false;
  strcpy(out, value);
  return true;
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

uint32_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

void SleepMilliseconds(uint32_t ms) {
  timespec ts = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

void ExitProcess(int code) { _exit(code & 0xFF); }

bool RandomBytes(void* buffer, size_t size) {
  char* p = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

// The Linux entry point hands over argv; the command line is rebuilt the way a
// Windows parent would have written it, quoting arguments that hold spaces.
void SetProcessArguments(int argc, char** argv) {
  // A standard stream that the parent closed is opened on /dev/null: otherwise
  // the first file the module opens would take its number, and a question
  // would read the archive's bytes as its answer (or the log would land in a
  // file being extracted).
  for (int fd = 0; fd <= 2; fd++)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  size_t total = 1;
  for (int i = 0; i < argc; i++) total += strlen(argv[i]) + 3;
  commandLine = static_cast<char*>(malloc(total));
  if (commandLine == nullptr) return;
  char* p = commandLine;
  for (int i = 0; i < argc; i++) {
    if (i > 0) *p++ = ' ';
    bool quote = strpbrk(argv[i], " \t") != nullptr || argv[i][0] == 0;
    if (quote) *p++ = '"';
    size_t n = strlen(argv[i]);
    memcpy(p, argv[i], n);
    p += n;
    if (quote) *p++ = '"';
  }
  *p = 0;
}

}  // namespace platform

// ---- Resources -------------------------------------------------------------
// The Linux build has no resource section: the string table is compiled in.

namespace platform {

namespace {
struct MessageText {
  int id;
  const char* text;
};
const MessageText kMessages[] = {
#define MESSAGE(id, text) {id, text},
#include "message_texts.inc"
#undef MESSAGE
};
}  // namespace

int LoadStringResource(int id, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  out[0] = 0;
  for (const MessageText& m : kMessages)
    if (m.id == id) {
      size_t n = strnlen(m.text, capacity - 1);
      memcpy(out, m.text, n);
      out[n] = 0;
      return int(n);
    }
  return 0;
}

bool HasDialogResource(const char*) { return false; }

}  // namespace platform
