// Decodes arbitrary bytes as the packed data of two files of a solid stream
// that start with a PPM block, through the module's Decompressor: PPM steps
// with every escape code, matches into the window, switches to LZ blocks and
// back, and the model carried into the second file. Nothing may be read or
// written outside the model's memory, and decoding must always stop.
//
// Input: one byte that places the split between the two files, then the
// packed data.
//
// The decoder compares its output with the declared size only when it flushes,
// which it does when it has come round the whole window. Damaged PPM data that
// has run out of input can go on decoding likely bytes for all of those 4 MiB,
// which makes a slow run under the sanitizers. So each file is given a room of
// 16 KiB: the window's other bytes count as decoded and not yet written, and the
// flush that ends the room (and the file) writes them. The room starts 8 KiB
// before the window's end, so decoding wraps round it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/decompressor.h"
#include "unpack/memory_stream.h"

namespace {

// Output per file: the room, and what the flush that ends it writes.
constexpr uint64_t kOutputLimit = 1 << 14;
constexpr uint32_t kRoom = 1 << 14;
constexpr uint32_t kFirstRoomStart = kWindowSize - (1 << 13);

struct Session {
  MemoryStream io;
  Decompressor decoder{&io};
  std::vector<uint8_t> output = std::vector<uint8_t>(kOutputLimit + 1);
  Session() { decoder.InitDecompressor(); }

  // A first file is decoded as a solid one after a full reset, so that it can
  // start at the room's place in the window; the decoding is the same.
  void Decode(const std::vector<uint8_t>& packed, bool solid) {
    if (!solid) {
      decoder.ResetDecoderState(false);
      decoder.writePos = kFirstRoomStart;
    }
    decoder.writePos &= kWindowMask;
    decoder.flushedPos = (decoder.writePos + kRoom) & kWindowMask;
    io.SetInput(packed.data(), packed.size());
    io.SetOutput(output.data(), output.size());
    io.unpackedBytesWritten = 0;
    decoder.unpackedSize = kOutputLimit;
    decoder.DecodeFile(29, true);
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
