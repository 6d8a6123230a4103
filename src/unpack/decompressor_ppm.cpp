// Where the decoder meets the context model of PPM blocks. The model is not
// built into the module yet: a PPM block header is refused, which stops
// decoding like any damaged block (the file's CRC check then reports it).
#include "unpack/decompressor.h"

bool Decompressor::StartPpmBlock() { return false; }

int Decompressor::DecodePpmByte() { return -1; }

void Decompressor::ResetPpmMinimal() {}
