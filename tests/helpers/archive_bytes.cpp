/*
 * Builds archive blocks as little-endian bytes for the reader's tests. Header gathers body bytes
 * through chained U8, U16, U32, Raw and Text calls. Build then lays out the 7 common bytes, with
 * the 16-bit CRC at offset 0, type at 2, flags at 3 and header size at 5. The CRC is written last,
 * over everything from offset 2, unless an override is set. MainBlock, EndBlock, LongBlock and
 * Entry fill the bodies, and Entry and LongBlock append data after the header.
 */
#include "helpers/archive_bytes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace archive_bytes {

namespace {

// Reflected CRC-32 with polynomial 0xEDB88320, processed one bit at a time.
uint32_t BitwiseCrc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

void PutU16(Bytes& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

}  // namespace

Bytes Signature() { return {'K', 'o', 'v', '!', 0x1A, 0x07, 0x00}; }

uint16_t HeaderCrc16(const Bytes& header, size_t end) {
  // With nothing past the CRC field there is nothing to cover, so the result is 0.
  if (end <= 2) return 0;
  return uint16_t(BitwiseCrc32(header.data() + 2, end - 2) & 0xFFFF);
}

Header& Header::U8(uint8_t v) {
  body.push_back(v);
  return *this;
}
Header& Header::U16(uint16_t v) {
  body.push_back(uint8_t(v));
  body.push_back(uint8_t(v >> 8));
  return *this;
}
Header& Header::U32(uint32_t v) {
  for (int i = 0; i < 4; i++) body.push_back(uint8_t(v >> (8 * i)));
  return *this;
}
Header& Header::Raw(const Bytes& v) {
  body.insert(body.end(), v.begin(), v.end());
  return *this;
}
Header& Header::Text(const std::string& v) {
  body.insert(body.end(), v.begin(), v.end());
  return *this;
}

Bytes Header::Build() const {
  Bytes out(7);
  out[2] = type;
  PutU16(out, 3, flags);
  // The default size counts the 7 common bytes plus the body, never the data appended later; for
  // example, MainBlock(0) has a 6-byte body and so a size of 13.
  PutU16(out, 5, headSize.value_or(uint16_t(7 + body.size())));
  out.insert(out.end(), body.begin(), body.end());
  // Computed only after all other bytes are in place, because it covers them; headCrc or crcEnd
  // override it.
  PutU16(out, 0, headCrc.value_or(HeaderCrc16(out, crcEnd.value_or(out.size()))));
  return out;
}

Bytes MainBlock(uint16_t flags, uint8_t encryptVersion) {
  Header h;
  h.type = 0x73;
  h.flags = flags;
  h.U16(0).U32(0);
  // Flag 0x0200 adds the one-byte encryptVersion after the fixed six body bytes.
  if (flags & 0x0200) h.U8(encryptVersion);
  return h.Build();
}

Bytes EndBlock(uint16_t flags, uint32_t dataCrc, uint16_t volumeNumber) {
  Header h;
  h.type = 0x7B;
  h.flags = flags;
  // Each optional field is written only when its flag is set, in this order.
  if (flags & 0x0002) h.U32(dataCrc);
  if (flags & 0x0008) h.U16(volumeNumber);
  return h.Build();
}

Bytes LongBlock(uint8_t type, uint32_t dataSize) {
  Header h;
  h.type = type;
  h.flags = 0x8000;
  h.U32(dataSize);
  Bytes out = h.Build();
  // The zero-filled data follows the header and is not counted in the header size; the U32 in the
  // body carries its length.
  out.resize(out.size() + dataSize, 0);
  return out;
}

Header Entry::MakeHeader() const {
  Header h;
  h.type = type;
  h.flags = flags;
  h.U32(packSize.value_or(uint32_t(data.size())))
      .U32(unpSize)
      .U8(hostOs)
      .U32(fileCrc)
      .U32(fileTime)
      .U8(unpVer)
      .U8(method)
      .U16(uint16_t(name.size()))
      .U32(attr);
  // Flag 0x0100 adds the high 32 bits of both sizes.
  if (flags & 0x0100) h.U32(highPackSize).U32(highUnpSize);
  h.Text(name).Raw(serviceData).Raw(salt).Raw(extTime);
  // The CRC end is fixed before the trailer is added, so the trailer lies outside the CRC.
  if (crcCoversParsedOnly) h.crcEnd = 7 + h.body.size();
  h.Raw(trailer);
  return h;
}

Bytes Entry::Build() const {
  Header h = MakeHeader();
  Bytes out = h.Build();
  // Flipping bits with a nonzero mask always changes the stored CRC, so it can never match.
  if (badCrc) out[0] ^= 0x5A;
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace archive_bytes
