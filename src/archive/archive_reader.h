#pragma once
// Finds the archive inside a file (usually appended to the module), checks the
// main header and walks the archive block by block: every call reads one block
// header, checks its CRC, decodes the blocks the module understands and computes
// where the next block begins.
#include <cstdint>

#include "archive/block_types.h"
#include "archive/extract_options.h"
#include "archive/header_buffer.h"
#include "crypto/aes.h"
#include "fs/disk_file.h"
#include "fs/time_stamp.h"
#include "support/growable_array.h"
#include "support/limits_and_versions.h"
#include "support/wide.h"
#include "archive/packed_data_io.h"

// The fields every block begins with.
struct CommonHeader {
  uint16_t headCrc = 0;
  uint8_t headType = 0;
  uint16_t flags = 0;
  uint16_t headSize = 0;
};

struct MainHeader : CommonHeader {
  uint16_t highPosAv = 0;      // auth position, high part; read, not interpreted
  uint32_t posAv = 0;          // auth position; read, not interpreted
  uint8_t encryptVersion = 0;  // present only with MF_ENC_VERSION
};

// The decoded fields of a file block or a service block.
struct FileHeader : CommonHeader {
  uint32_t packSize = 0;
  uint32_t highPackSize = 0;
  uint32_t unpSize = 0;
  uint32_t highUnpSize = 0;
  uint64_t fullPackSize = 0;
  uint64_t fullUnpSize = 0;
  uint8_t hostOs = 0;
  uint32_t fileCrc = 0;
  uint32_t fileTime = 0;  // DOS date and time, local
  uint8_t unpVer = 0;
  uint8_t method = 0;
  uint16_t nameSize = 0;
  uint32_t fileAttr = 0;  // subFlags in a service block
  char name[kPathCapacity] = {};  // OEM code page
  WideChar nameW[kPathCapacity] = {};
  bool nameTooLong = false;  // the stored name did not fit: `name` and `nameW` are cut
  GrowableArray<uint8_t> serviceData;  // service blocks: data kept in the header
  uint8_t salt[8] = {};
  TimeStamp mtime, ctime, atime, arctime;
};

struct EndHeader : CommonHeader {
  uint32_t dataCrc = 0;
  uint16_t volumeNumber = 0;
};

class ArchiveReader : public DiskFile {
 public:
  // Without options the reader keeps a private default set (empty password).
  explicit ArchiveReader(ExtractOptions* options = nullptr);
  ~ArchiveReader() override;

  // Opens the file and identifies the archive in it (broken main headers are
  // not allowed); reports and closes the file when it holds no archive.
  bool OpenArchive(const char* name, const WideChar* wideName);
  // Identifies the archive in the already open file; a file that holds none
  // stops the program (exit code 2).
  void CheckArchive(bool allowBrokenMainHeader);
  // Finds the signature, reads the main block and pre-scans the first blocks.
  bool Identify(bool allowBrokenMainHeader);
  // Reads the block at the current position; the number of header bytes
  // obtained (at least 7), or 0 when no further block can be read.
  int ReadBlockHeader();
  void SkipToNextBlock();
  // Reads blocks from the current position until one of `type` (its header
  // size) or the end of the walk (0). An end block ends the search unless it is
  // the one wanted.
  int FindBlock(uint8_t type);
  // Reads blocks until a service block named exactly `name`; 0 at an end block
  // or at the end of the walk.
  int FindServiceBlock(const char* name);

  bool IsDirectoryEntry() const { return (fileHeader.flags & FF_DIRECTORY) == FF_DIRECTORY; }
  bool IsVolumeLabel() const { return fileHeader.hostOs <= 2 && (fileHeader.fileAttr & 0x08) != 0; }
  // Attributes of systems that do not use the DOS bits become plain folder or
  // file attributes.
  void NormalizeAttributes();

  ExtractOptions* options;
  uint32_t archiveStart = 0;
  int64_t blockStart = 0;
  int64_t nextBlock = 0;
  uint8_t blockType = 0;
  CommonHeader lastHeader;
  MainHeader mainHeader;
  FileHeader fileHeader;
  FileHeader serviceHeader;
  EndHeader endHeader;
  uint16_t computedCrc = 0;
  bool isVolume = false;
  bool isSolid = false;
  bool hasComment = false;
  bool headersEncrypted = false;
  bool notFirstVolume = false;
  bool brokenHeader = false;
  uint8_t headerSalt[8] = {};
  AesDecryptor headerDecryptor;  // keyed per encrypted block
  PackedDataIo serviceDataIo;

 private:
  void ResetMainHeader();
  bool FindSignature();
  void PreScan();
  // False when the file ends before the whole header.
  bool FillRestOfHeader(HeaderBuffer& buffer);
  int ReportCutHeader();
  void DecodeBlock(HeaderBuffer& buffer);
  void DecodeFileOrServiceBlock(HeaderBuffer& buffer, FileHeader& header);
  void AttachHeaderDecryptor(HeaderBuffer& buffer);
  bool ReservedSpaceIsZero();
  void ReportCorruptHeader(const char* name);
  int64_t ArchiveLength();

  ExtractOptions defaultOptions_;
  int64_t archiveLength_ = -1;
  uint32_t lengthCloseCount_ = 0;
};
