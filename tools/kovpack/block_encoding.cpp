/*
 * Builds the byte image of each block header. Every encoder clears the flags it derives from its
 * fields and sets them again, writes the 7-byte common part through StartHeader, and appends the
 * fields little-endian. SealHeader then fills in the size and the CRC. The size goes in first
 * because the CRC range, which starts at offset 2, includes the size bytes at offsets 5 and 6. The
 * caller appends any data area after the returned bytes.
 */
#include "kovpack/block_encoding.h"

#include <stdexcept>
#include <string>

#include "support/crc32.h"

namespace kovpack {

// Offsets 0 and 1 are skipped because they hold the CRC itself. coveredEnd must be at least 2, and
// every caller here passes 7 or more.
uint16_t HeaderCrc(std::span<const uint8_t> header, size_t coveredEnd) {
  return uint16_t(~Crc32(0xFFFFFFFFu, header.data() + 2, coveredEnd - 2));
}

void SealHeader(Bytes& header, size_t coveredEnd) {
  // The size has to fit the 16-bit field at offset 5.
  if (header.size() > kMaxHeaderSize)
    throw std::invalid_argument("block header of " + std::to_string(header.size()) + " bytes is over 65535");
  // This must come before the CRC: the covered range includes offsets 5..6.
  PatchU16(header, 5, uint16_t(header.size()));
  // A coveredEnd of 0 selects the whole header; the main block with an old comment passes 13
  // instead.
  PatchU16(header, 0, HeaderCrc(header, coveredEnd == 0 ? header.size() : coveredEnd));
}

namespace {

// The common header with its CRC and size still to be sealed.
Bytes StartHeader(uint8_t type, uint16_t flags) {
  // The layout is CRC at 0, type at 2, flags at 3..4 and head size at 5..6, seven bytes in all,
  // with both placeholders zero until sealing.
  Bytes header;
  PutU16(header, 0);
  PutU8(header, type);
  PutU16(header, flags);
  PutU16(header, 0);
  return header;
}

}  // namespace

Bytes EncodeMainHeader(const MainHeader& main) {
  // The caller's copies of these two flags are dropped, so the flags always agree with the fields.
  uint16_t flags = main.flags & ~(MF_ENC_VERSION | MF_OLD_COMMENT);
  if (main.encryptVersion) flags |= MF_ENC_VERSION;
  if (!main.oldComment.empty()) flags |= MF_OLD_COMMENT;
  Bytes header = StartHeader(MAIN_BLOCK, flags);
  PutU16(header, main.authPositionHigh);
  PutU32(header, main.authPosition);
  // Here covered is 7 + 2 + 4 = 13, the fixed bytes the reader parses.
  size_t covered = header.size();
  if (main.encryptVersion) PutU8(header, *main.encryptVersion);
  if (!main.oldComment.empty()) {
    // The reader takes only the 13 fixed bytes of such a main block.
    if (main.encryptVersion) throw std::invalid_argument("an old main comment leaves no room for encryptVersion");
    PutBytes(header, main.oldComment);
    // The comment bytes lie outside the CRC range.
    SealHeader(header, covered);
  } else {
    // With no comment, the encryptVersion byte is covered like the rest.
    SealHeader(header);
  }
  return header;
}

Bytes EncodeFileHeader(const FileHeader& file) {
  const bool service = file.type == SERVICE_BLOCK;
  // For example, a packSize of 0x100000000 is large: the fixed field gets its low word 0, and the
  // high word 1 follows the attributes.
  const bool large = file.forceLarge || file.packSize > 0xFFFFFFFFu || file.unpSize > 0xFFFFFFFFu;
  if (file.unknownUnpSize && large) throw std::invalid_argument("an unknown size has only the 32-bit form");
  if (service && (large || !file.extTime.empty() || !file.oldComment.empty()))
    throw std::invalid_argument("a service block cannot have 64-bit sizes, extended times or an old comment");
  if (!service && !file.serviceData.empty()) throw std::invalid_argument("only service blocks keep data in the header");
  if (file.name.size() > 0xFFFF) throw std::invalid_argument("name field over 65535 bytes");

  uint16_t flags = file.flags & ~(FF_LARGE | FF_SALT | FF_EXT_TIME | FF_OLD_COMMENT);
  // LONG_BLOCK is always set: packSize at offset 7 is the block's data size.
  flags |= LONG_BLOCK;
  if (large) flags |= FF_LARGE;
  if (file.salt) flags |= FF_SALT;
  if (!file.extTime.empty()) flags |= FF_EXT_TIME;
  if (!file.oldComment.empty()) flags |= FF_OLD_COMMENT;

  Bytes header = StartHeader(file.type, flags);
  PutU32(header, uint32_t(file.packSize));
  // A value of 0xFFFFFFFF marks an unknown size, so unpSize is ignored here.
  PutU32(header, file.unknownUnpSize ? 0xFFFFFFFFu : uint32_t(file.unpSize));
  PutU8(header, file.hostOs);
  PutU32(header, file.fileCrc);
  PutU32(header, file.fileTime);
  PutU8(header, file.unpVer);
  PutU8(header, file.method);
  // The length was checked against 16 bits above.
  PutU16(header, uint16_t(file.name.size()));
  PutU32(header, file.fileAttr);
  if (large) {
    PutU32(header, uint32_t(file.packSize >> 32));
    PutU32(header, uint32_t(file.unpSize >> 32));
  }
  PutBytes(header, file.name);
  PutBytes(header, file.serviceData);
  if (file.salt) PutBytes(header, *file.salt);
  PutBytes(header, file.extTime);
  // The CRC covers everything up to and including the extended times; the old comment after it is
  // not covered.
  size_t covered = header.size();
  PutBytes(header, file.oldComment);
  SealHeader(header, covered);
  return header;
}

Bytes EncodeEndHeader(const EndHeader& end) {
  uint16_t flags = end.flags & ~(EF_DATA_CRC | EF_VOLUME_NUMBER);
  if (end.dataCrc) flags |= EF_DATA_CRC;
  if (end.volumeNumber) flags |= EF_VOLUME_NUMBER;
  Bytes header = StartHeader(END_BLOCK, flags);
  if (end.dataCrc) PutU32(header, *end.dataCrc);
  if (end.volumeNumber) PutU16(header, *end.volumeNumber);
  SealHeader(header);
  return header;
}

Bytes EncodeRawBlockHeader(const RawBlockHeader& raw) {
  uint16_t flags = raw.flags;
  // LONG_BLOCK is only ever added. A caller-set LONG_BLOCK with dataSize 0 still gets a 4-byte
  // zero size.
  if (raw.dataSize != 0) flags |= LONG_BLOCK;
  Bytes header = StartHeader(raw.type, flags);
  if (flags & LONG_BLOCK) PutU32(header, raw.dataSize);
  PutBytes(header, raw.extra);
  SealHeader(header);
  return header;
}

}  // namespace kovpack
