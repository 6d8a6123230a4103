#pragma once
// Small archives built byte by byte for the reader's tests. Header CRCs are
// computed here with a plain bitwise CRC-32, independent of the module's own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace archive_bytes {

using Bytes = std::vector<uint8_t>;

Bytes Signature();
// Low 16 bits of the inverted CRC-32 of `bytes` from offset 2 to `end`.
uint16_t HeaderCrc16(const Bytes& header, size_t end);

// A block header: the 7 common bytes followed by the body. headSize and headCrc
// are filled in by Build unless overridden.
struct Header {
  uint8_t type = 0;
  uint16_t flags = 0;
  Bytes body;  // everything after the common 7 bytes
  std::optional<uint16_t> headSize;
  std::optional<uint16_t> headCrc;
  std::optional<size_t> crcEnd;  // CRC over bytes [2, crcEnd) instead of the whole header

  Header& U8(uint8_t v);
  Header& U16(uint16_t v);
  Header& U32(uint32_t v);
  Header& Raw(const Bytes& v);
  Header& Text(const std::string& v);
  Bytes Build() const;
};

Bytes MainBlock(uint16_t flags = 0, uint8_t encryptVersion = 0);
Bytes EndBlock(uint16_t flags = 0, uint32_t dataCrc = 0, uint16_t volumeNumber = 0);
// A block of any type with LONG_BLOCK and a data area of `dataSize` zero bytes.
Bytes LongBlock(uint8_t type, uint32_t dataSize);

// A file or service block with its data area.
struct Entry {
  uint8_t type = 0x74;
  uint16_t flags = 0x8000;
  std::optional<uint32_t> packSize;  // default: data.size()
  uint32_t unpSize = 0;
  uint8_t hostOs = 2;
  uint32_t fileCrc = 0;
  uint32_t fileTime = 0;
  uint8_t unpVer = 29;
  uint8_t method = 0x30;
  uint32_t attr = 0x20;
  uint32_t highPackSize = 0;  // written with FF_LARGE
  uint32_t highUnpSize = 0;
  std::string name;        // the whole name field, raw bytes
  Bytes serviceData;       // kept in the header after the name (service blocks)
  Bytes salt;              // written when not empty (set FF_SALT yourself)
  Bytes extTime;           // written when not empty (set FF_EXT_TIME yourself)
  Bytes trailer;           // after everything, outside the CRC when crcCoversParsedOnly
  bool crcCoversParsedOnly = false;
  bool badCrc = false;
  Bytes data;

  Header MakeHeader() const;
  Bytes Build() const;
};

Bytes Concat(std::initializer_list<Bytes> parts);

}  // namespace archive_bytes
