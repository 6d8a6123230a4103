#include "fs/disk_file.h"

#include <cstring>

#include "errors/error_state.h"
#include "fs/time_stamp.h"

namespace {

constexpr int kRegistrySlots = 256;
DiskFile* openFiles[kRegistrySlots];
int closingAll = 0;

void CloseAllFilesAtFatalExit() { CloseAllFiles(); }

void Register(DiskFile* file) {
  // A fatal exit closes every registered file: the registry hands its close-all
  // to the error layer whenever it takes a file (the same function every time).
  SetFatalExitCleanup(CloseAllFilesAtFatalExit);
  for (DiskFile*& slot : openFiles)
    if (slot == nullptr) {
      slot = file;
      return;
    }
  // All slots taken: the file stays unregistered and escapes CloseAllFiles.
}

void Unregister(DiskFile* file) {
  for (DiskFile*& slot : openFiles)
    if (slot == file) {
      slot = nullptr;
      return;
    }
}

size_t WideLen(const WideChar* text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

}  // namespace

DiskFile::DiskFile()
    : handle(platform::kNoFile),
      newFile(false),
      allowDelete(true),
      reportErrors(true),
      openShared(false),
      closeCount(0),
      knownPosition(kUnknownPosition) {
  fileName[0] = 0;
  fileNameW[0] = 0;
}

DiskFile::~DiskFile() {
  if (handle != platform::kNoFile) {
    if (newFile) Delete();
    else Close();
  }
}

void DiskFile::StoreNames(const char* name, const WideChar* wideName) {
  if (wideName != nullptr && wideName[0] != 0) {
    size_t n = WideLen(wideName);
    if (n > kPathCapacity - 1) n = kPathCapacity - 1;
    std::memmove(fileNameW, wideName, n * sizeof(WideChar));
    fileNameW[n] = 0;
  } else {
    fileNameW[0] = 0;
  }
  if (name != nullptr && name[0] != 0) {
    size_t n = std::strlen(name);
    if (n > kPathCapacity - 1) n = kPathCapacity - 1;
    std::memmove(fileName, name, n);
    fileName[n] = 0;
  } else if (fileNameW[0] != 0) {
    if (!platform::WideToAnsi(fileNameW, fileName, kPathCapacity)) fileName[0] = 0;
  } else {
    fileName[0] = 0;
  }
}

bool DiskFile::Open(const char* name, const WideChar* wideName, bool update, bool shared) {
  platform::FileHandle h = platform::OpenExisting(name, wideName, update, shared || openShared);
  newFile = false;
  if (h == platform::kNoFile) return false;
  handle = h;
  knownPosition = kUnknownPosition;
  StoreNames(name, wideName);
  Register(this);
  return true;
}

bool DiskFile::OpenOrReport(const char* name, const WideChar* wideName) {
  if (Open(name, wideName)) return true;
  ReportOpenError(name);
  return false;
}

bool DiskFile::Create(const char* name, const WideChar* wideName) {
  platform::FileHandle h = platform::CreateAlways(name, wideName);
  TakeNewFile(h, name, wideName);
  return h != platform::kNoFile;
}

bool DiskFile::CreateNew(const char* name, const WideChar* wideName) {
  platform::FileHandle h = platform::CreateNew(name, wideName);
  if (h == platform::kNoFile) return false;
  TakeNewFile(h, name, wideName);
  return true;
}

void DiskFile::TakeNewFile(platform::FileHandle h, const char* name, const WideChar* wideName) {
  newFile = true;
  handle = h;
  // A new (or emptied) file starts at 0: seeking there costs no system call.
  knownPosition = h != platform::kNoFile ? 0 : kUnknownPosition;
  StoreNames(name, wideName);
  if (h != platform::kNoFile) Register(this);
}

bool DiskFile::CreateOrReport(const char* name, const WideChar* wideName) {
  if (Create(name, wideName)) return true;
  RecordError(EXIT_CREATE);
  ReportCreateError(name);
  return false;
}

bool DiskFile::Close() {
  bool ok = true;
  if (handle != platform::kNoFile) {
    ok = platform::CloseFile(handle);
    if (ok || closingAll == 0) Unregister(this);
    handle = platform::kNoFile;
    knownPosition = kUnknownPosition;
    if (!ok && reportErrors) ReportCloseError(fileName);
  }
  closeCount++;
  return ok;
}

bool DiskFile::Delete() {
  if (handle != platform::kNoFile) Close();
  if (!allowDelete) return false;
  return platform::RemoveFile(fileName, fileNameW);
}

int64_t DiskFile::Read(void* buffer, size_t size) {
  int64_t n = ReadDirect(buffer, size);
  if (n != -1) return n;
  if (!reportErrors) return -1;
  ReportReadError(fileName);
}

void DiskFile::AdvanceKnownPosition(int64_t count) {
  if (knownPosition != kUnknownPosition) knownPosition += count;
}

int64_t DiskFile::ReadDirect(void* buffer, size_t size) {
  int64_t n = platform::ReadFile(handle, buffer, size);
  if (n != -1) {
    AdvanceKnownPosition(n);
    return n;
  }
  knownPosition = kUnknownPosition;
  // Character devices and pipes may refuse large reads: retry once, smaller.
  if (IsDevice() && size > 20000) return ReadDirect(buffer, 20000);
  return -1;
}

uint8_t DiskFile::ReadByte() {
  uint8_t byte = 0;
  Read(&byte, 1);
  return byte;
}

void DiskFile::Write(const void* buffer, size_t size) {
  if (size == 0) return;
  for (;;) {
    size_t written = 0;
    if (platform::WriteFile(handle, buffer, size, &written)) {
      AdvanceKnownPosition(int64_t(size));
      return;
    }
    knownPosition = kUnknownPosition;
    if (!reportErrors) return;
    if (!AskRetryWrite(fileName)) ReportWriteError(fileName);
    // Retry: a partial write is undone so that the file holds each byte once.
    if (written > 0 && written < size) Seek(Tell() - int64_t(written), platform::SeekOrigin::Begin);
  }
}

bool DiskFile::SeekRaw(int64_t offset, platform::SeekOrigin origin) {
  if (handle == platform::kNoFile) return true;
  if (offset < 0 && origin != platform::SeekOrigin::Begin) {
    if (origin == platform::SeekOrigin::Current) offset += Tell();
    else offset += FileLength();
    origin = platform::SeekOrigin::Begin;
  }
  if (origin == platform::SeekOrigin::Begin && offset >= 0 && offset == knownPosition) return true;
  bool ok = platform::SeekFile(handle, offset, origin);
  if (ok && origin == platform::SeekOrigin::Begin) knownPosition = offset;
  else if (ok && origin == platform::SeekOrigin::Current) AdvanceKnownPosition(offset);
  else knownPosition = kUnknownPosition;
  return ok;
}

bool DiskFile::Seek(int64_t offset, platform::SeekOrigin origin) {
  bool ok = SeekRaw(offset, origin);
  if (!ok && reportErrors) ReportSeekError(fileName);
  return ok;
}

int64_t DiskFile::Tell() {
  if (knownPosition != kUnknownPosition) return knownPosition;
  int64_t position = platform::TellFile(handle);
  if (position == -1 && reportErrors) ReportSeekError(fileName);
  knownPosition = position < 0 ? kUnknownPosition : position;
  return position;
}

int64_t DiskFile::FileLength() {
  FilePositionGuard guard(*this);
  Seek(0, platform::SeekOrigin::End);
  return Tell();
}

bool DiskFile::Truncate() { return platform::TruncateFile(handle); }

bool DiskFile::TruncateAt(int64_t length) {
  if (length < 0) return false;
  // One call where the system can set the length directly (Linux), rather than
  // a seek to the end, a truncation there and a query of the position.
  bool ok = platform::SetFileLength(handle, length);  // leaves the position alone
  Seek(0, platform::SeekOrigin::Begin);
  return ok;
}

void DiskFile::SetFileTimes(const TimeStamp* modification, const TimeStamp* creation, const TimeStamp* access) {
  uint64_t m = 0, c = 0, a = 0;
  bool setM = modification != nullptr && modification->IsSet();
  bool setC = creation != nullptr && creation->IsSet();
  bool setA = access != nullptr && access->IsSet();
  if (!setM && !setC && !setA) return;
  if (setM) m = modification->ToFileTime();
  if (setC) c = creation->ToFileTime();
  if (setA) a = access->ToFileTime();
  platform::SetFileTimes(handle, setC ? &c : nullptr, setA ? &a : nullptr, setM ? &m : nullptr);
}

bool DiskFile::SetTimesAndAttributes(const TimeStamp* modification, const TimeStamp* creation,
                                     const TimeStamp* access, uint32_t attributes) {
  uint64_t m = 0, c = 0, a = 0;
  bool setM = modification != nullptr && modification->IsSet();
  bool setC = creation != nullptr && creation->IsSet();
  bool setA = access != nullptr && access->IsSet();
  if (setM) m = modification->ToFileTime();
  if (setC) c = creation->ToFileTime();
  if (setA) a = access->ToFileTime();
  return platform::SetTimesAndAttributes(handle, setC ? &c : nullptr, setA ? &a : nullptr, setM ? &m : nullptr,
                                         attributes);
}

bool DiskFile::SetAttributes(uint32_t attributes) { return platform::SetAttributes(fileName, fileNameW, attributes); }

bool DiskFile::IsDevice() { return handle != platform::kNoFile && platform::IsCharacterDeviceOrPipe(handle); }

FilePositionGuard::FilePositionGuard(DiskFile& file)
    : file_(file), position_(file.Tell()), closeCount_(file.CloseCount()) {}

FilePositionGuard::~FilePositionGuard() {
  if (file_.CloseCount() == closeCount_) file_.Seek(position_, platform::SeekOrigin::Begin);
}

bool CloseAllFiles() {
  closingAll++;
  bool allClosed = true;
  for (DiskFile*& slot : openFiles) {
    DiskFile* file = slot;
    if (file == nullptr) continue;
    file->reportErrors = false;
    bool ok = file->newFile ? file->Delete() : file->Close();
    if (ok) slot = nullptr;
    else allClosed = false;
  }
  closingAll--;
  return allClosed;
}

int RegisteredFileCount() {
  int n = 0;
  for (DiskFile* slot : openFiles) n += slot != nullptr;
  return n;
}
