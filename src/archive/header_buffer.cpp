/*
 * Implements HeaderBuffer. Fill appends file bytes, and decrypts them in CBC mode when a decryptor
 * is set. The Get readers take little-endian fields from the read position, but only within the
 * valid count. Encrypted fills read whole 16-byte blocks, so bytes past the valid count may
 * already be held, and a later fill hands them out without reading.
 */
#include "archive/header_buffer.h"

#include <cstring>

#include "crypto/aes.h"
#include "fs/disk_file.h"
#include "support/crc32.h"

namespace {

constexpr size_t kCipherBlock = 16;

// A failed or empty read (a count of zero or less) becomes 0 bytes.
size_t ReadFully(DiskFile& file, uint8_t* out, size_t count) {
  int64_t n = file.Read(out, count);
  return n > 0 ? size_t(n) : 0;
}

}  // namespace

size_t HeaderBuffer::Fill(size_t n) {
  if (decryptor_ == nullptr) {
    bytes_.Resize(valid_ + n);
    size_t got = ReadFully(file_, bytes_.data() + valid_, n);
    valid_ += got;
    bytes_.Resize(valid_);
    return got;
  }
  // Encrypted headers are stored in whole cipher blocks: an earlier fill may
  // already hold (decrypted) bytes beyond the valid count.
  size_t held = bytes_.size() - valid_;
  if (n <= held) {
    valid_ += n;
    return n;
  }
  // Rounds the shortfall up to whole cipher blocks. With 5 bytes held and n = 20, 15 bytes are
  // wanted and 16 are read, which leaves 1 decrypted byte held for the next fill.
  size_t wanted = n - held;
  wanted = (wanted + kCipherBlock - 1) / kCipherBlock * kCipherBlock;
  size_t at = bytes_.size();
  bytes_.Add(wanted);
  std::memset(bytes_.data() + at, 0, wanted);
  size_t got = ReadFully(file_, bytes_.data() + at, wanted);
  decryptor_->DecryptCbc(bytes_.data() + at, ptrdiff_t(wanted), bytes_.data() + at);
  if (got == 0) return 0;
  valid_ += n;
  return n;
}

uint8_t HeaderBuffer::GetByte() {
  if (!Available(1)) return 0;
  return bytes_[position_++];
}

uint16_t HeaderBuffer::GetU16() {
  if (!Available(2)) return 0;
  const uint8_t* p = bytes_.data() + position_;
  position_ += 2;
  return uint16_t(p[0] | (p[1] << 8));
}

uint32_t HeaderBuffer::GetU32() {
  if (!Available(4)) return 0;
  const uint8_t* p = bytes_.data() + position_;
  position_ += 4;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void HeaderBuffer::GetBytes(void* out, size_t count) {
  if (!Available(count)) {
    std::memset(out, 0, count);
    return;
  }
  if (count > 0) std::memcpy(out, bytes_.data() + position_, count);
  position_ += count;
}

uint32_t HeaderBuffer::HeaderCrc(bool coveredPartOnly) const {
  if (valid_ <= 2) return 0xFFFFFFFFu;
  size_t end = coveredPartOnly ? position_ : valid_;
  if (end <= 2) return 0xFFFFFFFFu;
  return Crc32(0xFFFFFFFFu, bytes_.data() + 2, end - 2);
}
