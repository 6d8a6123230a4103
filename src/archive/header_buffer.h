#pragma once
// The bytes of one block header while it is decoded: filled from the archive
// file (and decrypted in whole 16-byte units when the headers are encrypted),
// then taken field by field in little-endian order.
#include <cstddef>
#include <cstdint>

#include "support/growable_array.h"

class AesDecryptor;
class DiskFile;

class HeaderBuffer {
 public:
  explicit HeaderBuffer(DiskFile& file) : file_(file) {}
  HeaderBuffer(const HeaderBuffer&) = delete;
  HeaderBuffer& operator=(const HeaderBuffer&) = delete;

  // Encrypted headers: every fill then reads and decrypts whole 16-byte blocks.
  void SetDecryptor(AesDecryptor* decryptor) { decryptor_ = decryptor; }

  // Appends n bytes from the file; returns how many valid bytes were added.
  size_t Fill(size_t n);

  // Each takes the next bytes at the read position and advances it. A value that
  // would extend past the valid bytes reads as 0 (GetBytes zero-fills) and the
  // position stays.
  uint8_t GetByte();
  uint16_t GetU16();
  uint32_t GetU32();
  void GetBytes(void* out, size_t count);

  // The CRC-32 register (seeded 0xFFFFFFFF) over the bytes from offset 2 up to
  // the read position (covered part only) or up to the valid count. A header of
  // fewer than 3 valid bytes gives 0xFFFFFFFF.
  uint32_t HeaderCrc(bool coveredPartOnly) const;

  size_t ValidSize() const { return valid_; }
  // Bytes taken from the file, including decrypted bytes not yet counted valid.
  size_t FilledSize() const { return bytes_.size(); }
  size_t ReadPosition() const { return position_; }
  const uint8_t* Data() const { return bytes_.data(); }

 private:
  bool Available(size_t count) const { return position_ + count <= valid_; }

  DiskFile& file_;
  AesDecryptor* decryptor_ = nullptr;
  GrowableArray<uint8_t> bytes_;
  size_t valid_ = 0;
  size_t position_ = 0;
};
