/*
 * Serves packed bytes from one memory buffer and copies unpacked bytes into another, counting and
 * checksumming every write.
 */
#include "unpack/memory_stream.h"

#include <cstring>

#include "support/crc32.h"

void MemoryStream::SetInput(const uint8_t* data, size_t size) {
  input_ = data;
  inputLeft_ = size;
}

void MemoryStream::SetOutput(uint8_t* buffer, size_t capacity) {
  output_ = buffer;
  outputLeft_ = buffer != nullptr ? capacity : 0;
}

int MemoryStream::ReadPacked(uint8_t* buffer, size_t count) {
  // Reads are clamped to what input remains; once it is used up, each read returns 0.
  size_t n = count < inputLeft_ ? count : inputLeft_;
  if (n > 0) std::memcpy(buffer, input_, n);
  input_ += n;
  inputLeft_ -= n;
  packedBytesRead += n;
  return int(n);
}

void MemoryStream::WriteUnpacked(const uint8_t* data, size_t count) {
  // A write that does not fit whole is dropped, not cut short, yet still counted and checksummed
  // below.
  if (output_ != nullptr && count <= outputLeft_) {
    if (count > 0) std::memcpy(output_, data, count);
    output_ += count;
    outputLeft_ -= count;
  }
  unpackedBytesWritten += count;
  unpackedCrc = Crc32(unpackedCrc, data, count);
}
