// Decodes arbitrary bytes as method-2.9 packed data: one file, then a second
// one that continues it as a solid file or starts afresh. Damaged streams may
// decode to anything, but must never crash, read or write outside a buffer, or
// output more than the declared size.
//
// Input: byte 0 picks the declared sizes and whether the second file is solid,
// byte 1 where the first file's packed data ends; the rest is packed data.
// Each file's first block is made an LZ block (the PPM model, slow to set up
// under the sanitizers, has a fuzz target of its own); later blocks may still
// switch to PPM.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unpack/decompressor.h"
#include "unpack/packed_data_io.h"

namespace {

constexpr size_t kSizes[8] = {0, 1, 7, 300, 4096, 65536, 300000, 5000000};

void DecodeOne(Decompressor& decoder, PackedDataIo& io, const uint8_t* packed, size_t packedSize,
               size_t unpackedSize, bool solid) {
  // An output buffer of exactly the declared size, so that the sanitizer sees
  // any write past it; the input in a buffer of its own for the same reason.
  std::vector<uint8_t> out(unpackedSize);
  std::vector<uint8_t> input(packed, packed + packedSize);
  if (!input.empty()) input[0] &= 0x7F;
  io.SetMemoryInput(input.data(), input.size());
  io.UnpackToMemory(out.data(), out.size());
  io.unpackedBytesWritten = 0;
  decoder.unpackedSize = unpackedSize;
  decoder.DecodeFile(29, solid);
  if (io.unpackedBytesWritten > unpackedSize) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PackedDataIo io;
  static Decompressor decoder(&io);
  static bool ready = false;
  if (!ready) {
    decoder.InitDecompressor();
    ready = true;
  }
  if (size < 2) return 0;
  uint8_t options = data[0];
  size_t split = size_t(data[1]) * (size - 2) / 255;
  const uint8_t* packed = data + 2;
  size_t packedSize = size - 2;

  DecodeOne(decoder, io, packed, split, kSizes[options & 7], false);
  DecodeOne(decoder, io, packed + split, packedSize - split, kSizes[(options >> 3) & 7], (options & 0x40) != 0);
  return 0;
}
