#pragma once
// The two operations through which the decoders get packed bytes and hand over
// unpacked ones. The decoders know nothing else of where the bytes come from or
// go: the archive's implementation (archive/packed_data_io.h) adds volumes,
// decryption, checksums, progress and cancel behind these calls, and the one in
// memory (unpack/memory_stream.h) serves tests, fuzzers and benchmarks. Both are
// called once per buffer refill or flush, never per symbol.
#include <cstddef>
#include <cstdint>

class PackedStream {
 public:
  // Bytes placed in the buffer, 0 at the end of the packed data, -1 on failure.
  // Decoders ask for whole multiples of 16 bytes (encrypted input is decrypted
  // in 16-byte blocks).
  virtual int ReadPacked(uint8_t* buffer, size_t count) = 0;
  virtual void WriteUnpacked(const uint8_t* data, size_t count) = 0;

 protected:
  ~PackedStream() = default;
};
