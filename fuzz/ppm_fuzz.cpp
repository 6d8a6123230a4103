// Decodes arbitrary bytes as packed data made of PPM blocks, the way the
// decompressor's PPM step does: escape codes, matches, filter records (read and
// dropped) and further block headers. The model must never read or write
// outside its memory and must always stop.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack/bit_reader.h"
#include "unpack/ppm_model.h"

namespace {

// At most this much output per input, so that a highly predictable stream
// (thousands of symbols per input byte) cannot time out.
constexpr size_t kOutputLimit = 1 << 16;

struct FuzzInput {
  const uint8_t* data;
  size_t size;
  size_t readPos;
  int32_t inputEnd;
  BitReader* reader;
};

bool Refill(void* owner) {
  auto* in = static_cast<FuzzInput*>(owner);
  BitReader& r = *in->reader;
  int32_t kept = in->inputEnd - r.bytePos;
  if (kept < 0) return false;
  if (r.bytePos > 16384) {
    std::memmove(r.Buffer(), r.Buffer() + r.bytePos, kept);
    r.bytePos = 0;
    in->inputEnd = kept;
  } else {
    kept = in->inputEnd;
  }
  size_t n = size_t(BitReader::kBufferSize - kept) & ~size_t(15);
  if (n > in->size - in->readPos) n = in->size - in->readPos;
  std::memcpy(r.Buffer() + kept, in->data + in->readPos, n);
  in->readPos += n;
  in->inputEnd += static_cast<int32_t>(n);
  return true;
}

struct Session {
  BitReader reader;
  PpmModel model;
  Session() { reader.Allocate(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session* session = new Session;
  if (size < 2) return 0;
  std::vector<uint8_t> packed(data, data + size);

  BitReader& reader = session->reader;
  PpmModel& model = session->model;
  FuzzInput in = {packed.data(), packed.size(), 0, 0, &reader};
  // Every input starts from a fresh order-2 model in 1 MiB, so a block header
  // that continues the model is decoded too, and each run is the same whatever
  // ran before.
  const uint8_t start[] = {0xA1, 0x00, 0, 0, 0, 0};
  reader.Reset();
  std::memcpy(reader.Buffer(), start, sizeof(start));
  model.AttachInput(&reader, nullptr, nullptr);
  int escape = 2;
  model.StartPpmBlock(&escape);

  model.AttachInput(&reader, &Refill, &in);
  reader.Reset();
  if (!Refill(&in)) return 0;

  std::vector<uint8_t> out;
  bool readHeader = true;
  while (out.size() < kOutputLimit) {
    if (readHeader) {
      readHeader = false;
      reader.AlignToByte();
      if ((reader.PeekBits() & 0x8000) == 0) break;
      // A header that starts a model always asks for 1 MiB: the heap is then
      // reused from block to block and run to run (fast), and the model runs
      // out of memory soonest.
      uint8_t* header = reader.Buffer() + reader.bytePos;
      if ((header[0] & 0x20) && reader.bytePos + 1 < in.inputEnd) header[1] = 0;
      if (!model.StartPpmBlock(&escape)) break;
    }
    if (reader.bytePos > in.inputEnd - 30 && !Refill(&in)) break;
    int c = model.DecodePpmByte();
    if (c < 0) {
      model.ResetPpmMinimal();
      break;
    }
    if (c == escape) {
      int code = model.DecodePpmByte();
      if (code < 0 || code == 2) break;
      if (code == 0) {
        readHeader = true;
        continue;
      }
      if (code == 3) {
        int flags = model.DecodePpmByte();
        if (flags < 0) break;
        int length = (flags & 7) + 1;
        if (length == 7) length = model.DecodePpmByte() + 7;
        else if (length == 8) length = model.DecodePpmByte() * 256 + model.DecodePpmByte();
        bool ok = length >= 0;
        for (int i = 0; ok && i < length; i++) ok = model.DecodePpmByte() >= 0;
        if (!ok) break;
        continue;
      }
      if (code == 4 || code == 5) {
        uint32_t distance = 1;
        if (code == 4) {
          distance = 0;
          for (int i = 0; i < 3; i++) distance = (distance << 8) | uint32_t(model.DecodePpmByte() & 0xFF);
          distance += 2;
        }
        int length = model.DecodePpmByte();
        if (length < 0) break;
        length += code == 4 ? 32 : 4;
        for (int i = 0; i < length; i++) out.push_back(distance <= out.size() ? out[out.size() - distance] : 0);
        continue;
      }
    }
    out.push_back(static_cast<uint8_t>(c));
  }
  return 0;
}
