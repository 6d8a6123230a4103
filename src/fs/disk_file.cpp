/*
 * Wraps one platform file handle with its stored names, a cached position and the error reports.
 * Every successful Open, Create or CreateTemporaryOutput puts the object into a fixed table of
 * open files, and Close takes it out. CloseAllFiles, which the error layer gets as its fatal-exit
 * cleanup, walks that table: it closes opened files and deletes created ones that still have
 * newFile set. A temporary output becomes the finished target only through CommitOutput, which
 * clears newFile before closing so that no cleanup removes it.
 */
#include "fs/disk_file.h"

#include <cstring>

#include "errors/error_state.h"
#include "fs/output_files.h"
#include "fs/time_stamp.h"

namespace {

constexpr int kRegistrySlots = 256;
// A null slot is free; a file sits in at most one slot, the first free one when it was registered.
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
      outputRoot(platform::kNoOutputRoot),
      closeCount(0),
      knownPosition(kUnknownPosition) {
  fileName[0] = 0;
  fileNameW[0] = 0;
}

// Destroying a still-open created file removes it from the disk, through Delete and its
// allowDelete check.
DiskFile::~DiskFile() {
  if (handle != platform::kNoFile) {
    if (newFile) Delete();
    else Close();
  }
}

void DiskFile::StoreNames(const char* name, const WideChar* wideName) {
  // Names longer than kPathCapacity - 1 are cut there; memmove allows the source to overlap the
  // destination.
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
    // With no 8-bit name the wide name is converted, so fileName is filled for reports and removal
    // whenever either name is given.
    if (!platform::WideToAnsi(fileNameW, fileName, kPathCapacity)) fileName[0] = 0;
  } else {
    fileName[0] = 0;
  }
}

bool DiskFile::Open(const char* name, const WideChar* wideName, bool update, bool shared) {
  platform::FileHandle h = platform::OpenExisting(name, wideName, update, shared || openShared);
  newFile = false;
  // A failed open leaves the handle, the names and the registration as they were.
  if (h == platform::kNoFile) return false;
  handle = h;
  outputRoot = platform::kNoOutputRoot;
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

void DiskFile::TakeNewFile(platform::FileHandle h, const char* name, const WideChar* wideName) {
  newFile = true;
  outputRoot = platform::kNoOutputRoot;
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

bool DiskFile::CreateTemporaryOutput(const char* targetName, const WideChar* targetWide) {
  // The numbers need not be secret: the file is created exclusively and never
  // through a link, so a name taken by anything only means another try.
  static uint32_t nextNumber = 0;
  // Seeded once per process from random bytes, or from the tick count when those are unavailable.
  if (nextNumber == 0 && !platform::RandomBytes(&nextNumber, sizeof nextNumber)) nextNumber = platform::TickCount();
  constexpr int kAttempts = 16;
  char name[kPathCapacity];
  WideChar wideName[kPathCapacity];
  platform::OutputRoot root = CurrentOutputRoot();
  for (int attempt = 0; attempt < kAttempts; attempt++) {
    nextNumber += 0x9E3779B9u;  // an odd step visits every number once
    // A name that cannot be formed ends the attempts at once.
    if (!TemporaryOutputName(targetName, targetWide, nextNumber, name, wideName, kPathCapacity)) return false;
    const WideChar* wide = wideName[0] != 0 ? wideName : nullptr;
    platform::FileHandle h = platform::CreateNewOutput(root, name, wide);
    if (h != platform::kNoFile) {
      handle = h;
      newFile = true;
      outputRoot = root;
      knownPosition = kUnknownPosition;
      StoreNames(name, wide);
      Register(this);
      return true;
    }
    // Only a name that already exists is worth another number; any other failure ends the
    // attempts, and so do 16 taken names.
    if (platform::LastError() != platform::kErrorAlreadyExists) return false;
  }
  return false;
}

bool DiskFile::CommitOutput(const char* targetName, const WideChar* targetWide, const TimeStamp* modification,
                            const TimeStamp* creation, const TimeStamp* access, uint32_t attributes) {
  uint64_t m, c, a;
  if (!platform::PlaceOutput(handle, outputRoot, fileName, fileNameW, targetName, targetWide,
                             FileTimeToSet(creation, &c), FileTimeToSet(access, &a), FileTimeToSet(modification, &m),
                             attributes)) {
    // Delete closes the handle and removes the temporary file, so the target keeps its old
    // content.
    Delete();
    return false;
  }
  // From here on the file is the finished target: nothing deletes it any more.
  newFile = false;
  StoreNames(targetName, targetWide);
  return Close();
}

bool DiskFile::Close() {
  bool ok = true;
  if (handle != platform::kNoFile) {
    ok = platform::CloseFile(handle);
    // While CloseAllFiles runs, a file whose close failed keeps its slot, so the sweep can report
    // that not all went; outside it the slot is freed either way.
    if (ok || closingAll == 0) Unregister(this);
    handle = platform::kNoFile;
    knownPosition = kUnknownPosition;
    if (!ok && reportErrors) ReportCloseError(fileName);
  }
  // Counted even when no handle was open; FilePositionGuard compares this count to see whether the
  // file was closed meanwhile.
  closeCount++;
  return ok;
}

bool DiskFile::Delete() {
  if (handle != platform::kNoFile) Close();
  // With allowDelete off the file is only closed and the result is false.
  if (!allowDelete) return false;
  if (outputRoot != platform::kNoOutputRoot) return platform::RemoveOutput(outputRoot, fileName, fileNameW);
  return platform::RemoveFile(fileName, fileNameW);
}

int64_t DiskFile::Read(void* buffer, size_t size) {
  int64_t n = ReadDirect(buffer, size);
  if (n != -1) return n;
  // With reporting off the failure comes back to the caller as -1.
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
    // With reporting off a failed write is dropped, and Write gives the caller no result.
    if (!reportErrors) return;
    if (!AskRetryWrite(fileName)) ReportWriteError(fileName);
    // Retry: a partial write is undone so that the file holds each byte once.
    if (written > 0 && written < size) Seek(Tell() - int64_t(written), platform::SeekOrigin::Begin);
  }
}

bool DiskFile::SeekRaw(int64_t offset, platform::SeekOrigin origin) {
  if (handle == platform::kNoFile) return true;
  // A negative relative offset is turned into an absolute one: at position 100, Seek(-10, Current)
  // becomes Seek(90, Begin).
  if (offset < 0 && origin != platform::SeekOrigin::Begin) {
    if (origin == platform::SeekOrigin::Current) offset += Tell();
    else offset += FileLength();
    origin = platform::SeekOrigin::Begin;
  }
  // Seeking to where the file already stands makes no system call.
  if (origin == platform::SeekOrigin::Begin && offset >= 0 && offset == knownPosition) return true;
  bool ok = platform::SeekFile(handle, offset, origin);
  // After a seek from the end the position is unknown until Tell queries it.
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
  // A failed query leaves the position unknown, so the next Tell asks the system again.
  knownPosition = position < 0 ? kUnknownPosition : position;
  return position;
}

int64_t DiskFile::FileLength() {
  // The guard puts the position back after the seek to the end, unless the file is closed
  // meanwhile.
  FilePositionGuard guard(*this);
  Seek(0, platform::SeekOrigin::End);
  return Tell();
}

bool DiskFile::Truncate() { return platform::TruncateFile(handle); }

bool DiskFile::TruncateAt(int64_t length) {
  // A negative length fails without touching the file.
  if (length < 0) return false;
  // One call where the system can set the length directly (Linux), rather than
  // a seek to the end, a truncation there and a query of the position.
  bool ok = platform::SetFileLength(handle, length);  // leaves the position alone
  // The seek also sets the known position to 0, which SetFileLength leaves stale.
  Seek(0, platform::SeekOrigin::Begin);
  return ok;
}

void DiskFile::SetFileTimes(const TimeStamp* modification, const TimeStamp* creation, const TimeStamp* access) {
  uint64_t m = 0, c = 0, a = 0;
  bool setM = modification != nullptr && modification->IsSet();
  bool setC = creation != nullptr && creation->IsSet();
  bool setA = access != nullptr && access->IsSet();
  // With no time set, no system call is made.
  if (!setM && !setC && !setA) return;
  if (setM) m = modification->ToFileTime();
  if (setC) c = creation->ToFileTime();
  if (setA) a = access->ToFileTime();
  // The platform call takes creation, access and modification in that order; an unset time goes as
  // null.
  platform::SetFileTimes(handle, setC ? &c : nullptr, setA ? &a : nullptr, setM ? &m : nullptr);
}

bool DiskFile::SetAttributes(uint32_t attributes) { return platform::SetAttributes(fileName, fileNameW, attributes); }

bool DiskFile::IsDevice() { return handle != platform::kNoFile && platform::IsCharacterDeviceOrPipe(handle); }

FilePositionGuard::FilePositionGuard(DiskFile& file)
    : file_(file), position_(file.Tell()), closeCount_(file.CloseCount()) {}

FilePositionGuard::~FilePositionGuard() {
  // A closed file has lost its position, so restoring it would seek on a handle that is gone.
  if (file_.CloseCount() == closeCount_) file_.Seek(position_, platform::SeekOrigin::Begin);
}

bool CloseAllFiles() {
  closingAll++;
  bool allClosed = true;
  for (DiskFile*& slot : openFiles) {
    DiskFile* file = slot;
    if (file == nullptr) continue;
    // Reporting goes off for good on every file the sweep reaches, so a failure here gives only a
    // false result.
    file->reportErrors = false;
    // Created files that were never committed are deleted, opened ones only closed.
    bool ok = file->newFile ? file->Delete() : file->Close();
    // A file that failed keeps its slot, and the result becomes false.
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
