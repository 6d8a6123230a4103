#pragma once
// Decoding of PPM blocks: the block header, the context model driven by the
// range decoder, and the minimal reset after damaged data. The Decompressor owns
// one PpmModel; the model and its memory live across blocks and, in solid
// archives, across files.
#include <cstdint>

#include "unpack/ppm_context_model.h"
#include "unpack/ppm_range_decoder.h"

class PpmModel {
 public:
  PpmModel() = default;
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // Where the bytes come from: the owner's bit reader and its refill.
  void AttachInput(BitReader* reader, bool (*refill)(void* owner), void* owner) {
    input_.reader = reader;
    input_.refill = refill;
    input_.owner = owner;
  }

  // Reads a PPM block header at the bit reader's byte position (which must be
  // on a byte boundary) and prepares the model and the range decoder. A header
  // may change the escape byte. True when the model is ready to decode.
  bool StartPpmBlock(int* escapeByte);
  // Decodes literals into a ring buffer of mask + 1 bytes, writing from *pos
  // on (and advancing it), until a decoded byte is `stopByte` (returned, not
  // written), the data is damaged (-1), `room` bytes are written or the input's
  // byte position has passed `inputBorder` (kPaused after the write).
  static constexpr int kPaused = -2;
  int DecodeLiterals(uint8_t* window, uint32_t mask, uint32_t* pos, uint32_t room, int stopByte,
                     int32_t inputBorder);
  // The next decoded byte (0..255), or -1 on damaged data.
  int DecodePpmByte();
  // After a failure: 1 MiB of memory and an order-2 model, so that a later
  // block header that continues the model finds one.
  void ResetPpmMinimal();

  // A ceiling on the memory a block header may ask for, in MiB; 0 leaves the
  // header's request as it is. For the fuzz targets: the model works the same
  // in a small heap, and hundreds of MiB per input would make them crawl.
  uint32_t memoryCeilingMegabytes = 0;

  // The model's memory in bytes (0 while none is held), its order, and how
  // often it restarted because that memory ran out.
  uint32_t MemorySize() const { return model_.allocator.AllocatedSize(); }
  int MaxOrder() const { return model_.maxOrder; }
  uint32_t MemoryRestarts() const { return model_.memoryRestarts; }

 private:
  bool DecodeBinaryContext(PpmContext* c);
  bool DecodeInContext(PpmContext* c);
  bool DecodeLaterState(PpmContext* c, PpmState* s, uint32_t count, uint32_t scale);
  bool DecodeAfterEscape(PpmContext* c);
  int DecodeSymbol();

  PpmContextModel model_;
  RangeDecoder coder_;
  PpmInput input_;
};
