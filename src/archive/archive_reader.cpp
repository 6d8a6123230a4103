#include "archive/archive_reader.h"

#include <cstring>

#include "archive/file_header.h"
#include "crypto/key_derivation.h"
#include "errors/error_state.h"
#include "feedback/messages.h"
#include "feedback/password_question.h"
#include "platform/platform.h"
#include "support/memory.h"
#include "support/search_markers.h"

namespace {

// The signature is searched for in one read of kArchiveSearchWindow bytes after
// the first 7, into a buffer of 512 KiB.
constexpr size_t kSearchBufferSize = 524288;
static_assert(kSearchBufferSize >= kArchiveSearchWindow);
constexpr int kCommonHeaderSize = 7;
// Old-style comment blocks and main blocks with an embedded comment: only this
// much of the header is read (and covered by the CRC).
constexpr int kOldHeaderSize = 13;
constexpr int kSaltSize = 8;
// With encrypted headers every block from archiveStart + 20 on is encrypted
// (the signature and the main block come before).
constexpr int kFirstEncryptedOffset = 20;
constexpr size_t kCipherBlock = 16;
constexpr int kBlocksPerCancelPoll = 128;
constexpr int kReservedSpaceSize = 7;

uint16_t LowCrc16(uint32_t crcRegister) { return uint16_t(~crcRegister & 0xFFFF); }

}  // namespace

// The signature's tail lives apart (support/search_markers.h), so that the
// module's image never holds the signature itself.
bool IsArchiveSignature(const uint8_t* bytes) {
  return bytes[0] == 'K' && bytes[1] == 'o' && bytes[2] == 'v' && bytes[3] == '!' && bytes[4] == kArchiveSignatureTail[0] &&
         bytes[5] == kArchiveSignatureTail[1] && bytes[6] == kArchiveSignatureTail[2];
}

ArchiveReader::ArchiveReader(ExtractOptions* extractOptions)
    : options(extractOptions != nullptr ? extractOptions : &defaultOptions_) {
  openShared = true;
  ResetMainHeader();
}

ArchiveReader::~ArchiveReader() {
  Close();
  SecureWipe(defaultOptions_.password, sizeof defaultOptions_.password);
}

void ArchiveReader::ResetMainHeader() {
  mainHeader = MainHeader();
  mainHeader.headType = MAIN_BLOCK;
  mainHeader.headSize = kOldHeaderSize;
}

bool ArchiveReader::OpenArchive(const char* name, const WideChar* wideName) {
  if (!OpenOrReport(name, wideName)) return false;
  if (Identify(false)) return true;
  ReportError(fileName, LoadMessage(MSG_UNKNOWN_FORMAT));
  Close();
  return false;
}

void ArchiveReader::CheckArchive(bool allowBrokenMainHeader) {
  if (Identify(allowBrokenMainHeader)) return;
  ReportError(fileName, LoadMessage(MSG_UNKNOWN_FORMAT));
  FatalExit(EXIT_FATAL);
}

bool ArchiveReader::Identify(bool allowBrokenMainHeader) {
  headersEncrypted = false;
  archiveStart = 0;
  ResetMainHeader();
  if (!IsOpen()) return false;

  uint8_t start[kSignatureSize];
  if (Read(start, kSignatureSize) != kSignatureSize) return false;
  if (!IsArchiveSignature(start) && !FindSignature()) return false;

  // The block after the signature must be an intact main block.
  bool blockRead = ReadBlockHeader() != 0;
  if (blockRead) SkipToNextBlock();
  if (!blockRead || blockType != MAIN_BLOCK || computedCrc != mainHeader.headCrc) {
    ReportError(fileName, LoadMessage(MSG_ARCHIVE_HEADER_CORRUPT));
    if (!allowBrokenMainHeader) return false;
  }

  uint16_t flags = mainHeader.flags;
  isVolume = (flags & MF_VOLUME) != 0;
  hasComment = (flags & MF_OLD_COMMENT) != 0;
  isSolid = (flags & MF_SOLID) != 0;
  headersEncrypted = (flags & MF_ENCRYPTED_HEADERS) != 0;

  // Newer encryption versions are not understood.
  if (mainHeader.encryptVersion > kAlternativeHashVersion) {
    RecordError(EXIT_WARNING);
    return false;
  }

  PreScan();
  return true;
}

// Looks for the signature in the bytes after the first 7 (an archive appended
// to the module) and leaves the file positioned after it.
bool ArchiveReader::FindSignature() {
  HeapBuffer<uint8_t> buffer(kSearchBufferSize);
  int64_t searchStart = Tell();
  int64_t got = Read(buffer.get(), kArchiveSearchWindow);
  if (got < kSignatureSize) return false;
  const uint8_t* bytes = buffer.get();
  size_t last = size_t(got) - kSignatureSize;  // the last offset with 7 bytes after it
  for (size_t i = 0; i <= last; i++) {
    const void* k = std::memchr(bytes + i, 'K', last + 1 - i);
    if (k == nullptr) break;
    i = size_t(static_cast<const uint8_t*>(k) - bytes);
    if (IsArchiveSignature(bytes + i)) {
      archiveStart = uint32_t(searchStart + int64_t(i));
      Seek(archiveStart);
      uint8_t signature[kSignatureSize];
      Read(signature, kSignatureSize);
      return true;
    }
  }
  return false;
}

// Walks the service blocks after the main block: a comment there counts as the
// archive's comment, and continued entries tell a later volume of a set.
void ArchiveReader::PreScan() {
  int64_t position = Tell();
  int64_t savedBlockStart = blockStart;
  int64_t savedNextBlock = nextBlock;
  notFirstVolume = false;
  bool firstVolumeFlag = (mainHeader.flags & MF_FIRST_VOLUME) != 0;
  while (ReadBlockHeader() != 0) {
    if (blockType == SERVICE_BLOCK) {
      if (std::strcmp(serviceHeader.name, "CMT") == 0) hasComment = true;
      if ((serviceHeader.flags & FF_CONT_PREV) || (isVolume && !firstVolumeFlag)) notFirstVolume = true;
      SkipToNextBlock();
      continue;
    }
    if (blockType == FILE_BLOCK) {
      if ((fileHeader.flags & FF_CONT_PREV) || (isVolume && fileHeader.unpVer >= kUnpackVersion && !firstVolumeFlag))
        notFirstVolume = true;
    }
    break;
  }
  blockStart = savedBlockStart;
  nextBlock = savedNextBlock;
  if (IsOpen()) Seek(position);
}

int ArchiveReader::ReadBlockHeader() {
  if (!IsOpen()) return 0;
  int64_t previousNextBlock = nextBlock;
  blockStart = Tell();
  HeaderBuffer buffer(*this);

  bool decrypting = headersEncrypted && blockStart >= int64_t(archiveStart) + kFirstEncryptedOffset;
  if (decrypting) {
    if (Read(headerSalt, kSaltSize) != kSaltSize) return 0;
    AttachHeaderDecryptor(buffer);
  }

  size_t got = buffer.Fill(kCommonHeaderSize);
  if (got == 0) {
    // Silent at exactly the end of the file; a block that should have been
    // there means the archive was cut short.
    int64_t length = ArchiveLength();
    if (blockStart > length || previousNextBlock > length) {
      ReportError(fileName, LoadMessage(MSG_UNEXPECTED_END));
      RecordError(EXIT_WARNING);
    }
    return 0;
  }
  // (Encrypted headers come in whole cipher blocks and have their CRC checked
  // below; an end block may end in reserved bytes beyond the file.)
  if (got < kCommonHeaderSize && !decrypting) return ReportCutHeader();

  lastHeader.headCrc = buffer.GetU16();
  lastHeader.headType = buffer.GetByte();
  lastHeader.flags = buffer.GetU16();
  lastHeader.headSize = buffer.GetU16();
  if (lastHeader.headSize < kCommonHeaderSize) {
    ReportCorruptHeader("???");
    return 0;
  }

  if (!FillRestOfHeader(buffer) && !decrypting) return ReportCutHeader();
  nextBlock = blockStart + lastHeader.headSize;
  DecodeBlock(buffer);

  computedCrc = LowCrc16(buffer.HeaderCrc(false));
  blockType = lastHeader.headType;

  if (decrypting) {
    size_t padded = (lastHeader.headSize + kCipherBlock - 1) / kCipherBlock * kCipherBlock;
    nextBlock += int64_t(padded - lastHeader.headSize) + kSaltSize;
    bool intact = lastHeader.headCrc == computedCrc;
    if (!intact && blockType == END_BLOCK && (endHeader.flags & EF_REV_SPACE)) intact = ReservedSpaceIsZero();
    if (!intact) {
      ReportError(fileName, LoadMessage(MSG_CRC_FAILED_ENCRYPTED), fileName);
      Close();
      brokenHeader = true;
      RecordError(EXIT_CRC);
      return 0;
    }
  }

  if (nextBlock <= blockStart) {
    ReportCorruptHeader("???");
    return 0;
  }
  return int(buffer.ValidSize());
}

bool ArchiveReader::FillRestOfHeader(HeaderBuffer& buffer) {
  bool oldStyle = lastHeader.headType == OLD_COMMENT_BLOCK ||
                  (lastHeader.headType == MAIN_BLOCK && (lastHeader.flags & MF_OLD_COMMENT));
  size_t size = oldStyle ? kOldHeaderSize : lastHeader.headSize;
  buffer.Fill(size - kCommonHeaderSize);
  return buffer.ValidSize() >= size;
}

// A header that runs past the end of the file: the archive was cut short (a
// download that stopped early). What is missing would read as zeros and make up
// a name and sizes, so nothing of it is used.
int ArchiveReader::ReportCutHeader() {
  ReportError(fileName, LoadMessage(MSG_UNEXPECTED_END));
  brokenHeader = true;
  RecordError(EXIT_CRC);
  return 0;
}

void ArchiveReader::DecodeBlock(HeaderBuffer& buffer) {
  switch (lastHeader.headType) {
    case MAIN_BLOCK:
      static_cast<CommonHeader&>(mainHeader) = lastHeader;
      mainHeader.highPosAv = buffer.GetU16();
      mainHeader.posAv = buffer.GetU32();
      mainHeader.encryptVersion = (lastHeader.flags & MF_ENC_VERSION) ? buffer.GetByte() : 0;
      break;
    case FILE_BLOCK:
      DecodeFileOrServiceBlock(buffer, fileHeader);
      break;
    case SERVICE_BLOCK:
      DecodeFileOrServiceBlock(buffer, serviceHeader);
      break;
    case END_BLOCK:
      static_cast<CommonHeader&>(endHeader) = lastHeader;
      endHeader.dataCrc = (lastHeader.flags & EF_DATA_CRC) ? buffer.GetU32() : 0;
      endHeader.volumeNumber = (lastHeader.flags & EF_VOLUME_NUMBER) ? buffer.GetU16() : 0;
      break;
    default:
      // Unknown and skipped blocks: a data area of the size that follows.
      if (lastHeader.flags & LONG_BLOCK) nextBlock += buffer.GetU32();
      break;
  }
}

void ArchiveReader::DecodeFileOrServiceBlock(HeaderBuffer& buffer, FileHeader& header) {
  static_cast<CommonHeader&>(header) = lastHeader;
  bool isService = lastHeader.headType == SERVICE_BLOCK;
  DecodeFileHeader(buffer, header, isService);
  // A damaged size may wrap the sum; the check after decoding catches it.
  nextBlock = int64_t(uint64_t(nextBlock) + header.fullPackSize);

  bool coveredPartOnly = (header.flags & FF_OLD_COMMENT) != 0;
  if (LowCrc16(buffer.HeaderCrc(coveredPartOnly)) == header.headCrc) return;
  if (isService) {
    // The damaged block must no longer be found by its name.
    size_t length = std::strlen(header.name);
    const char suffix[] = "- ???";
    if (length + sizeof suffix <= sizeof header.name) std::memcpy(header.name + length, suffix, sizeof suffix);
  }
  brokenHeader = true;
  RecordError(EXIT_WARNING);
  char ansiName[sizeof header.name];
  platform::OemToAnsi(header.name, ansiName, sizeof ansiName);
  ReportError(fileName, LoadMessage(MSG_HEADER_CORRUPT), ansiName);
}

// Encrypted headers: the key comes from the password (asked for once) and the
// block's own salt; each header starts a fresh chain.
void ArchiveReader::AttachHeaderDecryptor(HeaderBuffer& buffer) {
  if (options->password[0] == 0) {
    bool given = AskPassword(PasswordKind::ArchiveHeaders, fileName, options->password, sizeof options->password);
    options->password[sizeof options->password - 1] = 0;
    if (!given || options->password[0] == 0) {
      Close();
      FatalExit(EXIT_USER_BREAK);
    }
  }
  bool alternativeHash = mainHeader.encryptVersion >= kAlternativeHashVersion;
  DeriveKeys(&headerDecryptor, options->password, headerSalt, alternativeHash, false);
  buffer.SetDecryptor(&headerDecryptor);
}

// An end block may be followed by 7 reserved bytes that were never encrypted;
// when they are all zero the block counts as intact.
bool ArchiveReader::ReservedSpaceIsZero() {
  int64_t position = Tell();
  if (position < kReservedSpaceSize) return false;
  FilePositionGuard guard(*this);
  Seek(position - kReservedSpaceSize);
  uint8_t reserved[kReservedSpaceSize];
  if (Read(reserved, sizeof reserved) != kReservedSpaceSize) return false;
  for (uint8_t byte : reserved)
    if (byte != 0) return false;
  return true;
}

void ArchiveReader::ReportCorruptHeader(const char* name) {
  ReportError(fileName, LoadMessage(MSG_HEADER_CORRUPT), name);
  brokenHeader = true;
  RecordError(EXIT_CRC);
}

// The archive is opened for reading only, so its length holds until the file is
// closed (a volume switch reopens the reader on another file).
int64_t ArchiveReader::ArchiveLength() {
  if (lengthCloseCount_ != closeCount || archiveLength_ < 0) {
    archiveLength_ = FileLength();
    lengthCloseCount_ = closeCount;
  }
  return archiveLength_;
}

void ArchiveReader::SkipToNextBlock() {
  if (!IsOpen()) return;
  // A damaged size may point far beyond the file: stop at its end, where the
  // next read reports the archive as cut short.
  int64_t length = ArchiveLength();
  Seek(nextBlock > length ? length : nextBlock);
}

int ArchiveReader::FindBlock(uint8_t type) {
  for (int count = 1;; count++) {
    int size = ReadBlockHeader();
    if (size == 0) return 0;
    if (type != END_BLOCK && blockType == END_BLOCK) return 0;
    if (count % kBlocksPerCancelPoll == 0) PollCancel();
    if (blockType == type) return size;
    SkipToNextBlock();
  }
}

int ArchiveReader::FindServiceBlock(const char* name) {
  for (;;) {
    int size = ReadBlockHeader();
    if (size == 0 || blockType == END_BLOCK) return 0;
    if (blockType == SERVICE_BLOCK && std::strcmp(serviceHeader.name, name) == 0) return size;
    SkipToNextBlock();
  }
}

void ArchiveReader::NormalizeAttributes() {
  if (fileHeader.hostOs >= 3) fileHeader.fileAttr = IsDirectoryEntry() ? 0x10 : 0x20;
}
