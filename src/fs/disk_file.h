#pragma once
// The one object through which the module reads and writes files. It keeps the
// file's names, picks the wide or narrow system call, turns failures into the
// error reports (or plain results when reporting is off), and registers itself
// in the open-file registry so that a fatal exit can close every file and
// delete outputs that were created but never finished.
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "support/limits_and_versions.h"
#include "support/wide.h"

class TimeStamp;

class DiskFile {
 public:
  DiskFile();
  // A created file destroyed while still open is deleted (unless allowDelete is
  // false); an opened one is closed.
  virtual ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  bool Open(const char* name, const WideChar* wideName, bool update = false, bool shared = false);
  bool OpenOrReport(const char* name, const WideChar* wideName);
  bool Create(const char* name, const WideChar* wideName);
  bool CreateOrReport(const char* name, const WideChar* wideName);
  // An output of extraction (fs/output_files.h): a new file under a temporary
  // name in the folder of `targetName`, beneath the output root. Destroyed or
  // deleted before CommitOutput, it goes, and the target stays as it was.
  bool CreateTemporaryOutput(const char* targetName, const WideChar* targetWide);
  // Gives the finished output its times (each optional; year 0 is not set) and
  // attributes, moves it over the target (replacing a file or link there, never
  // a folder) and closes it; the file then has the target's names. When the
  // move fails the temporary file is deleted and the result is false.
  bool CommitOutput(const char* targetName, const WideChar* targetWide, const TimeStamp* modification,
                    const TimeStamp* creation, const TimeStamp* access, uint32_t attributes);
  bool Close();
  bool Delete();

  int64_t Read(void* buffer, size_t size);
  int64_t ReadDirect(void* buffer, size_t size);
  uint8_t ReadByte();
  void Write(const void* buffer, size_t size);
  bool Seek(int64_t offset, platform::SeekOrigin origin = platform::SeekOrigin::Begin);
  bool SeekRaw(int64_t offset, platform::SeekOrigin origin = platform::SeekOrigin::Begin);
  int64_t Tell();
  int64_t FileLength();
  bool Truncate();
  bool TruncateAt(int64_t length);
  // Each time is optional; a TimeStamp with year 0 counts as not set.
  void SetFileTimes(const TimeStamp* modification, const TimeStamp* creation, const TimeStamp* access);
  bool SetAttributes(uint32_t attributes);
  bool IsDevice();

  bool IsOpen() const { return handle != platform::kNoFile; }
  const char* FileName() const { return fileName; }
  const WideChar* FileNameW() const { return fileNameW; }
  uint32_t CloseCount() const { return closeCount; }

  platform::FileHandle handle;
  bool newFile;
  bool allowDelete;
  bool reportErrors;
  bool openShared;
  // The output root a temporary output was created beneath; kNoOutputRoot for
  // every other file.
  platform::OutputRoot outputRoot;

 protected:
  void StoreNames(const char* name, const WideChar* wideName);

  char fileName[kPathCapacity];
  WideChar fileNameW[kPathCapacity];
  uint32_t closeCount;

 private:
  // The position as the system last reported or set it, carried forward over
  // reads and writes, so that asking for it or seeking to where the file
  // already stands costs no system call (the reader does both for every block).
  // Unknown until a seek or a query succeeds: pipes and terminals never get one.
  static constexpr int64_t kUnknownPosition = -1;
  int64_t knownPosition;
  void AdvanceKnownPosition(int64_t count);
  void TakeNewFile(platform::FileHandle h, const char* name, const WideChar* wideName);
};

// Remembers a file position and restores it on destruction, unless the file was
// closed meanwhile.
class FilePositionGuard {
 public:
  explicit FilePositionGuard(DiskFile& file);
  ~FilePositionGuard();
  FilePositionGuard(const FilePositionGuard&) = delete;
  FilePositionGuard& operator=(const FilePositionGuard&) = delete;

 private:
  DiskFile& file_;
  int64_t position_;
  uint32_t closeCount_;
};

// The 256-slot table of open files. Closes every registered file with reporting
// off, deleting files that were created and not finished; true when all went.
bool CloseAllFiles();
// The number of files the registry holds now (for tests).
int RegisteredFileCount();
