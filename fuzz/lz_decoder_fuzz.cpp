// Decodes arbitrary bytes as method-2.9 packed data: one file, then a second
// one that continues it as a solid file or starts afresh. Damaged streams may
// decode to anything, but must never crash, read or write outside a buffer, or
// output more than the declared size (a filter's output included).
//
// Input: byte 0 picks the declared sizes and whether the second file is solid,
// byte 1 where the first file's packed data ends; the rest is packed data.
// Each file's first block is made an LZ block (the PPM model, slow to set up
// under the sanitizers, has a fuzz target of its own); later blocks may still
// switch to PPM (with a small model heap).
//
// Seeds (fuzz/corpus/lz_decoder_fuzz): packer-made streams in this layout, two
// solid text files, a file with filter records, and a file of several table sets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unpack/decompressor.h"
#include "unpack/memory_stream.h"

namespace {

constexpr size_t kSizes[8] = {0, 1, 7, 300, 4096, 65536, 300000, 5000000};
constexpr size_t kLargestSize = 5000000;

// One output buffer for every run, as large as the largest declared size:
// allocating and clearing megabytes per input would cost more than decoding.
// Each file's output goes to the buffer's last unpackedSize bytes, so that a
// write past the declared size lands in the sanitizer's red zone.
uint8_t* OutputOfSize(size_t unpackedSize) {
  static uint8_t* buffer = static_cast<uint8_t*>(malloc(kLargestSize));
  return buffer + (kLargestSize - unpackedSize);
}

void DecodeOne(Decompressor& decoder, MemoryStream& io, const uint8_t* packed, size_t packedSize,
               size_t unpackedSize, bool solid) {
  // The input in a buffer of its own, so that the sanitizer sees any read past it.
  std::vector<uint8_t> input(packed, packed + packedSize);
  if (!input.empty()) input[0] &= 0x7F;
  io.SetInput(input.data(), input.size());
  io.SetOutput(OutputOfSize(unpackedSize), unpackedSize);
  io.unpackedBytesWritten = 0;
  decoder.unpackedSize = unpackedSize;
  decoder.DecodeFile(29, solid);
  // Nothing, a filter's output included, goes past the declared size.
  if (io.unpackedBytesWritten > unpackedSize) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryStream io;
  static Decompressor decoder(&io);
  static bool ready = false;
  if (!ready) {
    decoder.InitDecompressor();
    // Later blocks that switch to PPM get a small model heap: setting up the
    // hundreds of MiB a header may ask for dominated the run time.
    decoder.ppm.memoryCeilingMegabytes = 1;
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
