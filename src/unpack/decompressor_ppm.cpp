// Where the decoder meets the context model of PPM blocks: the model reads its
// bytes from the decoder's bit reader and has it refilled through RefillInput.
#include "unpack/decompressor.h"

bool Decompressor::RefillForPpm(void* self) { return static_cast<Decompressor*>(self)->RefillInput(); }

bool Decompressor::StartPpmBlock() {
  ppm.AttachInput(&reader, &RefillForPpm, this);
  return ppm.StartPpmBlock(&ppmEscape);
}

void Decompressor::ResetPpmMinimal() { ppm.ResetPpmMinimal(); }
