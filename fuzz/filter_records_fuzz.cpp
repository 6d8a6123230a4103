// Drives the decoder's filter records and window flush with arbitrary steps:
// bytes decoded into the window, records of any flags and bytes, jumps of the
// write position, flushes. Every access must stay inside the window and the
// filter machine's memory, and every step must end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unpack/decompressor.h"
#include "unpack/lz_constants.h"
#include "unpack/memory_stream.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= uint32_t(Byte()) << (8 * i);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Decoder {
  Decoder() : decoder(&io) { decoder.InitDecompressor(); }
  MemoryStream io;
  Decompressor decoder;
};

constexpr size_t kOutput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Decoder* state = new Decoder;
  static uint8_t* output = new uint8_t[kOutput];
  Decompressor& d = state->decoder;
  d.ResetDecoderState(false);
  state->io.SetOutput(output, kOutput);
  d.filters.Prepare();
  d.filters.vm.instructionBudget = 100000;

  Input in(data, size);
  d.unpackedSize = in.Word() % (2 * kOutput);
  for (int steps = 0; in.More() && steps < 200; steps++) {
    switch (in.Byte() % 4) {
      case 0: {  // decoded bytes
        uint32_t count = in.Byte() * 16u + 1;
        for (uint32_t i = 0; i < count; i++) {
          d.window[d.writePos] = in.Byte();
          d.writePos = (d.writePos + 1) & kWindowMask;
        }
        break;
      }
      case 1: {  // a record
        uint8_t flags = in.Byte();
        uint32_t length = (uint32_t(in.Byte()) << 8 | in.Byte()) % 2048;
        uint8_t* record = d.filters.RecordBuffer();
        for (uint32_t i = 0; i < length; i++) record[i] = in.Byte();
        d.filters.ZeroRecordTail(length);
        d.filters.AcceptRecord(flags, d.writePos, d.flushedPos);
        break;
      }
      case 2:  // the write position moves on (a long stretch decoded)
        d.writePos = (d.writePos + in.Word()) & kWindowMask;
        break;
      default:
        d.FlushWindow();
        break;
    }
  }
  d.FlushWindow();
  return 0;
}
