// Decodes arbitrary bytes as the packed data of two files of a solid stream
// that start with a PPM block, through the module's Decompressor: PPM steps
// with every escape code, matches into the window, switches to LZ blocks and
// back, and the model carried into the second file. Nothing may be read or
// written outside the model's memory, and decoding must always stop.
//
// Input: one byte that places the split between the two files, then the
// packed data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/decompressor.h"
#include "unpack/packed_data_io.h"

namespace {

// Output per file: enough to cross many window flushes, small enough to stay fast.
constexpr uint64_t kOutputLimit = 1 << 16;

struct Session {
  PackedDataIo io;
  Decompressor decoder{&io};
  std::vector<uint8_t> output = std::vector<uint8_t>(kOutputLimit + 1);
  Session() { decoder.InitDecompressor(); }

  void Decode(const std::vector<uint8_t>& packed, bool solid) {
    io.SetMemoryInput(packed.data(), packed.size());
    io.UnpackToMemory(output.data(), output.size());
    io.unpackedBytesWritten = 0;
    decoder.unpackedSize = kOutputLimit;
    decoder.DecodeFile(29, solid);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session* session = new Session;
  if (size < 3) return 0;
  size_t split = 1 + (size - 1) * data[0] / 256;
  std::vector<uint8_t> first(data + 1, data + split);
  std::vector<uint8_t> second(data + split, data + size);
  if (first.empty()) return 0;
  // A PPM block first. A block header at the start of either file that starts
  // a model asks for 1 MiB: the model's logic does not depend on its size, and
  // a small heap keeps runs fast (and fills up soonest).
  first[0] |= 0x80;
  for (std::vector<uint8_t>* file : {&first, &second}) {
    if (file->size() > 1 && ((*file)[0] & 0xA0) == 0xA0) (*file)[1] = 0;
  }

  // Every input starts from the same minimal model, so that a block header that
  // continues the model is decoded too and each run is the same whatever ran before.
  session->decoder.ppm.ResetPpmMinimal();
  session->Decode(first, false);
  session->Decode(second, true);
  return 0;
}
