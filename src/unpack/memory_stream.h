#pragma once
// Packed bytes from a buffer in memory and unpacked bytes into one (or only
// counted), with the CRC-32 of the output: how tests, fuzzers and benchmarks run
// a decoder without any file.
#include <cstddef>
#include <cstdint>

#include "unpack/packed_stream.h"

class MemoryStream final : public PackedStream {
 public:
  // The packed input; reads past its end get 0.
  void SetInput(const uint8_t* data, size_t size);
  // Where the output goes: a write that no longer fits in what is left of
  // `capacity` is dropped (and still counted). Without a buffer the output is
  // only counted and checksummed.
  void SetOutput(uint8_t* buffer, size_t capacity);

  int ReadPacked(uint8_t* buffer, size_t count) override;
  void WriteUnpacked(const uint8_t* data, size_t count) override;

  uint64_t packedBytesRead = 0;
  uint64_t unpackedBytesWritten = 0;
  uint32_t unpackedCrc = 0xFFFFFFFF;  // running register; the CRC is its complement

 private:
  const uint8_t* input_ = nullptr;
  size_t inputLeft_ = 0;
  uint8_t* output_ = nullptr;
  size_t outputLeft_ = 0;
};
