#pragma once
// Block headers byte by byte: each encoder lays out the fields of one block
// type, fills in headSize and seals the header with its CRC (the low 16 bits of
// the inverted CRC-32 of the header from offset 2 to the end of the covered
// part). The header bytes come back; a data area, when the block has one, is
// written after them by the caller.
#include <cstdint>
#include <optional>
#include <span>

#include "kovpack/byte_writer.h"
#include "kovpack/format.h"

namespace kovpack {

struct MainHeader {
  uint16_t flags = 0;  // MF_* flags; MF_ENC_VERSION and MF_OLD_COMMENT follow from the fields below
  uint16_t authPositionHigh = 0;
  uint32_t authPosition = 0;
  std::optional<uint8_t> encryptVersion;
  // An old-style comment kept inside the main block after its 13 parsed bytes;
  // the CRC then covers only those 13 bytes.
  Bytes oldComment;
};

// Fields of a file block or a service block.
struct FileHeader {
  uint8_t type = FILE_BLOCK;  // or SERVICE_BLOCK
  // FF_* flags as given. LONG_BLOCK, FF_LARGE, FF_SALT, FF_EXT_TIME and
  // FF_OLD_COMMENT are set from the fields below; FF_UNICODE, FF_SOLID,
  // FF_DIRECTORY, FF_ENCRYPTED and the volume flags are the caller's.
  uint16_t flags = 0;
  uint64_t packSize = 0;
  uint64_t unpSize = 0;
  bool unknownUnpSize = false;  // 32-bit form only: unpSize is stored as 0xFFFFFFFF
  bool forceLarge = false;      // 64-bit size fields even for small sizes
  uint8_t hostOs = kHostWindows;
  uint32_t fileCrc = 0;
  uint32_t fileTime = 0;  // DOS date-time of the modification time
  uint8_t unpVer = kDefaultUnpVer;
  uint8_t method = METHOD_STORED;
  uint32_t fileAttr = 0;  // subFlags in a service block
  Bytes name;             // the name field (see entry_name.h)
  Bytes serviceData;      // service blocks only: data kept in the header after the name
  std::optional<Salt> salt;
  Bytes extTime;     // the extended-time field (EncodeExtendedTimes); empty: none
  Bytes oldComment;  // an old-style entry comment after the parsed fields; not covered by the CRC
};

struct EndHeader {
  uint16_t flags = 0;  // EF_NEXT_VOLUME, EF_REV_SPACE; the others follow from the fields below
  std::optional<uint32_t> dataCrc;
  std::optional<uint16_t> volumeNumber;
};

// Any other block: the common header, then (with LONG_BLOCK) a 4-byte data size,
// then `extra` header bytes. The data area follows the header.
struct RawBlockHeader {
  uint8_t type = 0;
  uint16_t flags = 0;  // LONG_BLOCK is set when dataSize is not 0
  uint32_t dataSize = 0;
  Bytes extra;
};

Bytes EncodeMainHeader(const MainHeader& header);
// Throws std::invalid_argument for what the reader could not take back: a
// header over 65535 bytes, an unknown size with 64-bit fields, and a service
// block with 64-bit sizes, extended times or an old comment (the reader sizes
// the service data kept in its header without them).
Bytes EncodeFileHeader(const FileHeader& header);
Bytes EncodeEndHeader(const EndHeader& header);
Bytes EncodeRawBlockHeader(const RawBlockHeader& header);

// The CRC of a header over bytes 2 .. coveredEnd, as stored at offset 0.
uint16_t HeaderCrc(std::span<const uint8_t> header, size_t coveredEnd);

// Writes the size of `header` at offset 5 and its CRC over 2 .. coveredEnd at
// offset 0 (coveredEnd 0: the whole header).
void SealHeader(Bytes& header, size_t coveredEnd = 0);

}  // namespace kovpack
