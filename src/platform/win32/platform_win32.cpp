// Win32 implementation of the platform boundary. Wide names go to the W calls on
// NT-family systems (the name choice); narrow names are in the ANSI code page.
#include <windows.h>

#include <cstring>
// The system headers define these two as macros for OemToCharA and CharToOemA,
// which would rename the platform operations of the same names.
#undef OemToAnsi
#undef AnsiToOem

// winuser.h maps these names to its own functions; here they are ours.
#undef OemToAnsi
#undef AnsiToOem

#include "platform/platform.h"
#include "platform/win32/system_time_win32.h"
#include "platform/win32/wide_name_win32.h"

namespace platform {

namespace {

const wchar_t* AsWide(const WideChar* text) { return reinterpret_cast<const wchar_t*>(text); }

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// CreateFileW reports failure as INVALID_HANDLE_VALUE rather than null, so it is turned into
// kNoFile here and callers test only against kNoFile.
FileHandle FromHandle(HANDLE h) { return h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(h); }

// Splits the 64-bit count of 100-ns units into the two halves of a FILETIME; for example,
// 0x0000000100000002 gives a high word of 1 and a low word of 2.
FILETIME ToFileTime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(value);
  ft.dwHighDateTime = DWORD(value >> 32);
  return ft;
}

uint64_t FromFileTime(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// An unusable name returns kNoFile without reaching CreateFileW, with the last error already set
// by WideName.
FileHandle OpenByName(const char* name, const WideChar* wideName, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) {
  WideName wide(name, wideName);
  if (!wide.valid) return kNoFile;
  return FromHandle(CreateFileW(wide.text, access, share, nullptr, disposition, flags, nullptr));
}

}  // namespace

// A non-empty wide name wins; otherwise the narrow name is converted from the ANSI code page.
// Either way the name is valid only if it fits whole with its terminator, so an overlong name is
// refused rather than cut short.
WideName::WideName(const char* name, const WideChar* wideName) {
  text[0] = 0;
  if (wideName != nullptr && wideName[0] != 0) {
    size_t n = 0;
    while (wideName[n] != 0 && n < kPathCapacity - 1) text[n] = wchar_t(wideName[n]), n++;
    text[n] = 0;
    // The copy stops at kPathCapacity - 1 characters, so if the source has not ended there, it did
    // not fit.
    valid = wideName[n] == 0;
  } else {
    // With a length of -1 the terminator is converted too, and the call returns 0 when the buffer
    // is too small.
    valid = name != nullptr && MultiByteToWideChar(CP_ACP, 0, name, -1, text, int(kPathCapacity)) != 0;
  }
  if (!valid) {
    text[0] = 0;
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
  }
}

// ---- Files -----------------------------------------------------------------

FileHandle OpenExisting(const char* name, const WideChar* wideName, bool update, bool shareWrite) {
  DWORD access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
  DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
  return OpenByName(name, wideName, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
}

FileHandle CreateAlways(const char* name, const WideChar* wideName) {
  return OpenByName(name, wideName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
}

// Returns -1 on failure, otherwise the number of bytes read; 0 from a file means its end was
// reached.
int64_t ReadFile(FileHandle file, void* buffer, size_t size) {
  DWORD read = 0;
  if (!::ReadFile(AsHandle(file), buffer, DWORD(size), &read, nullptr)) return -1;
  return read;
}

// The count is reported even when the write fails, so a caller can see partial progress; success
// needs every byte written.
bool WriteFile(FileHandle file, const void* buffer, size_t size, size_t* written) {
  DWORD done = 0;
  BOOL ok = ::WriteFile(AsHandle(file), buffer, DWORD(size), &done, nullptr);
  if (written) *written = done;
  return ok && done == size;
}

bool SeekFile(FileHandle file, int64_t offset, SeekOrigin origin) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  // Any origin other than Begin or Current is taken as the end of the file.
  DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
  return SetFilePointerEx(AsHandle(file), distance, nullptr, method) != 0;
}

int64_t TellFile(FileHandle file) {
  LARGE_INTEGER zero, position;
  zero.QuadPart = 0;
  // Moving by zero from the current point reports the position without changing it.
  if (!SetFilePointerEx(AsHandle(file), zero, &position, FILE_CURRENT)) return -1;
  return position.QuadPart;
}

// The file ends at the current position, so the caller seeks there first.
bool TruncateFile(FileHandle file) { return SetEndOfFile(AsHandle(file)) != 0; }

bool SetFileLength(FileHandle file, int64_t length) {
  // One call that leaves the position alone, instead of a seek there, a
  // truncation and a seek back.
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(AsHandle(file), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool CloseFile(FileHandle file) { return CloseHandle(AsHandle(file)) != 0; }

bool IsCharacterDeviceOrPipe(FileHandle file) {
  DWORD type = GetFileType(AsHandle(file));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// A null pointer passes null to SetFileTime, which leaves that time unchanged; each local FILETIME
// is read only when its pointer is set.
bool SetFileTimes(FileHandle file, const uint64_t* creation, const uint64_t* access, const uint64_t* modification) {
  FILETIME c, a, m;
  if (creation) c = ToFileTime(*creation);
  if (access) a = ToFileTime(*access);
  if (modification) m = ToFileTime(*modification);
  return SetFileTime(AsHandle(file), creation ? &c : nullptr, access ? &a : nullptr, modification ? &m : nullptr) != 0;
}

// ---- Names -----------------------------------------------------------------

uint32_t GetAttributes(const char* name, const WideChar* wideName) {
  WideName wide(name, wideName);
  // A bad name and a missing file both give INVALID_FILE_ATTRIBUTES.
  return wide.valid ? GetFileAttributesW(wide.text) : INVALID_FILE_ATTRIBUTES;
}

// All three output pointers are written unconditionally on success, so none may be null.
bool GetTimesByName(const char* name, const WideChar* wideName, uint64_t* creation, uint64_t* access,
                    uint64_t* modification) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  WideName wide(name, wideName);
  if (!wide.valid || !GetFileAttributesExW(wide.text, GetFileExInfoStandard, &data)) return false;
  *creation = FromFileTime(data.ftCreationTime);
  *access = FromFileTime(data.ftLastAccessTime);
  *modification = FromFileTime(data.ftLastWriteTime);
  return true;
}

bool SetAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
  WideName wide(name, wideName);
  return wide.valid && SetFileAttributesW(wide.text, attributes) != 0;
}

bool RemoveFile(const char* name, const WideChar* wideName) {
  WideName wide(name, wideName);
  return wide.valid && DeleteFileW(wide.text) != 0;
}

MakeDirResult MakeDirectory(const char* name, const WideChar* wideName) {
  WideName wide(name, wideName);
  if (wide.valid && CreateDirectoryW(wide.text, nullptr)) return MakeDirResult::Created;
  DWORD error = GetLastError();
  // BadPath means a folder on the way is missing; any other error, including an existing entry or
  // a bad name, gives Failed.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? MakeDirResult::BadPath : MakeDirResult::Failed;
}

bool SetDirectoryTimes(const char* name, const uint64_t* creation, const uint64_t* access, const uint64_t* modification) {
  if (!IsNtPlatform()) return false;  // folders cannot be opened for writing before NT
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder rather than a file.
  FileHandle folder = OpenByName(name, nullptr, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS);
  if (folder == kNoFile) return false;
  bool ok = SetFileTimes(folder, creation, access, modification);
  CloseHandle(AsHandle(folder));
  return ok;
}

// MoveFile is MoveFileEx allowing a copy to another volume.
bool RenameFile(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED) != 0; }

bool GetFullPath(const char* name, char* out, size_t capacity) {
  DWORD n = GetFullPathNameA(name, DWORD(capacity), out, nullptr);
  // The call returns the needed size when the buffer is too small, so only 0 < n < capacity means
  // the whole path was written.
  return n > 0 && n < capacity;
}

bool SetCurrentDir(const char* name, const WideChar* wideName) {
  WideName wide(name, wideName);
  return wide.valid && SetCurrentDirectoryW(wide.text) != 0;
}

bool GetCurrentDir(char* out, size_t capacity) {
  // As with GetFullPath, n >= capacity means the folder did not fit.
  DWORD n = GetCurrentDirectoryA(DWORD(capacity), out);
  return n > 0 && n < capacity;
}

bool SupportsWriteAccessTest() { return IsNtPlatform(); }

bool RefusesWindowsInvalidNames() { return true; }

uint32_t LastError() { return GetLastError(); }

void SetLastError(uint32_t error) { ::SetLastError(error); }

// ---- Times -----------------------------------------------------------------

bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime* out, uint64_t* localFileTime) {
  // localFileTime keeps the local value, whose part below a second the calendar fields cannot
  // hold.
  FILETIME utc = ToFileTime(fileTime), local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return false;
  out->year = st.wYear;
  out->month = st.wMonth;
  out->day = st.wDay;
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
  out->weekday = st.wDayOfWeek;
  if (localFileTime) *localFileTime = FromFileTime(local);
  return true;
}

bool LocalCalendarToFileTime(const CalendarTime& time, uint64_t localRemainder, uint64_t* fileTime) {
  SYSTEMTIME st = ToSystemTime(time);
  FILETIME local, utc;
  if (!SystemTimeToFileTime(&st, &local)) return false;
  // The remainder, in the same 100-ns units, is added to the local time built from the calendar
  // fields before the conversion to UTC.
  local = ToFileTime(FromFileTime(local) + localRemainder);
  if (!LocalFileTimeToFileTime(&local, &utc)) return false;
  *fileTime = FromFileTime(utc);
  return true;
}

// ---- Code pages ------------------------------------------------------------

bool AnsiToWide(const char* text, WideChar* out, size_t capacity) {
  return MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(out), int(capacity)) != 0;
}

bool WideToAnsi(const WideChar* text, char* out, size_t capacity) {
  return WideCharToMultiByte(CP_ACP, 0, AsWide(text), -1, out, int(capacity), nullptr, nullptr) != 0;
}

// The length passed covers the terminator when the text fits in capacity, and is capped at
// capacity otherwise.
void OemToAnsi(const char* text, char* out, size_t capacity) { OemToCharBuffA(text, out, DWORD(strlen(text) + 1 < capacity ? strlen(text) + 1 : capacity)); }

void AnsiToOem(const char* text, char* out, size_t capacity) { CharToOemBuffA(text, out, DWORD(strlen(text) + 1 < capacity ? strlen(text) + 1 : capacity)); }

int CompareNoCase(const char* a, size_t aLength, const char* b, size_t bLength) {
  // CompareStringA returns 1, 2 or 3 for less, equal or greater, so subtracting 2 gives -1, 0 or
  // 1; a failed comparison returns 0 and so gives -2.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, int(aLength), b, int(bLength)) - 2;
}

char UpperChar(char c) {
  // CharUpperA takes a single character in the low word of its argument.
  return char(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(uint8_t(c))))));
}

bool GetLeadBytes(bool leadBytes[256]) {
  // The table describes the current ANSI code page; the result says whether that page has
  // multibyte characters at all.
  for (int i = 0; i < 256; i++) leadBytes[i] = IsDBCSLeadByte(BYTE(i)) != 0;
  CPINFO info;
  return GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
}

// ---- Process ---------------------------------------------------------------

bool IsNtPlatform() {
  static int cached = 0;  // 0 not asked yet, 1 yes, 2 no
  // GetVersion sets its high bit on the non-NT family, so a clear bit means NT. The answer is
  // asked once and cached.
  if (cached == 0) cached = (GetVersion() & 0x80000000u) == 0 ? 1 : 2;
  return cached == 1;
}

const char* GetCommandLineText() { return GetCommandLineA(); }

bool GetModulePath(char* out, size_t capacity) {
  DWORD n = GetModuleFileNameA(nullptr, out, DWORD(capacity));
  // A path cut short at the buffer size returns capacity, which the test rejects.
  return n > 0 && n < capacity;
}

bool SetEnvVar(const char* name, const char* value) { return SetEnvironmentVariableA(name, value) != 0; }

bool GetEnvVar(const char* name, char* out, size_t capacity) {
  DWORD n = GetEnvironmentVariableA(name, out, DWORD(capacity));
  // A variable that is missing, empty or too long for the buffer all give false.
  return n > 0 && n < capacity;
}

namespace {
bool IsConsoleHandle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  // Redirection to a file or a pipe gives a type other than FILE_TYPE_CHAR, so only a console-like
  // handle counts.
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR;
}
}  // namespace

bool StdinIsTerminal() { return IsConsoleHandle(STD_INPUT_HANDLE); }

bool StdoutIsTerminal() { return IsConsoleHandle(STD_OUTPUT_HANDLE); }

bool StderrIsTerminal() { return IsConsoleHandle(STD_ERROR_HANDLE); }

// GetTickCount wraps to 0 after about 49.7 days, so callers compare differences rather than
// absolute values.
uint32_t TickCount() { return GetTickCount(); }

void SleepMilliseconds(uint32_t ms) { Sleep(ms); }

void RestrictLibrarySearch() {
  // SetDefaultDllDirectories exists from Windows 8 (and 7 with its update);
  // without it the current folder at least leaves the search.
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  // The function is looked up at run time so the module still loads on systems that lack it. When
  // present, later library loads are limited to System32.
  auto set = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set != nullptr) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // An empty string removes the current folder from the search order.
  SetDllDirectoryA("");
}

void ExitProcess(int code) { ::ExitProcess(UINT(code)); }

bool RandomBytes(void* buffer, size_t size) {
  // RtlGenRandom, exported by advapi32 as SystemFunction036.
  HMODULE advapi = GetModuleHandleW(L"advapi32.dll");  // imported by the module
  // GetModuleHandleW adds no reference, so there is nothing to release.
  if (advapi == nullptr) return false;
  using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
  auto generate = reinterpret_cast<GenRandom>(reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")));
  // Returns false if the export is missing or generation fails; the buffer's contents are then
  // undefined.
  return generate != nullptr && generate(buffer, ULONG(size));
}

}  // namespace platform

namespace platform {

int LoadStringResource(int id, char* out, size_t capacity) {
  // With no room there is nothing to write, not even a terminator.
  if (capacity == 0) return 0;
  // Emptying the buffer first means a missing resource, for which LoadStringA returns 0, leaves an
  // empty string. Otherwise the result is the number of characters copied.
  out[0] = 0;
  return LoadStringA(GetModuleHandleW(nullptr), UINT(id), out, int(capacity));
}

bool HasDialogResource(const char* name) {
  // The name may be a string or a MAKEINTRESOURCE number; only the dialog's presence is checked,
  // not its contents.
  return FindResourceA(GetModuleHandleW(nullptr), name, MAKEINTRESOURCEA(5)) != nullptr;  // RT_DIALOG
}

}  // namespace platform
