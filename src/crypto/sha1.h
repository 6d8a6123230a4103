#pragma once
// SHA-1 (FIPS 180-1), used only by the key derivation.
//
// One particularity the key derivation depends on: with `preserveInput` false the
// compression function works directly in the caller's memory for every complete
// 64-byte block that Sha1Update takes straight from the caller's data, and leaves
// those bytes changed (they end up holding the last sixteen message-schedule
// words, each little-endian). Blocks that pass through the context's own buffer
// change only that buffer. With `preserveInput` true the caller's data is never
// written. The digest does not depend on the flag.
#include <cstddef>
#include <cstdint>

struct Sha1Context {
  uint32_t state[5];
  uint32_t bitCount[2];  // message bits fed so far: [0] low word, [1] high word
  uint8_t buffer[64];    // the incomplete block
};

void Sha1Init(Sha1Context* context);
// Non-const `data`: with `preserveInput` false whole blocks of it are altered.
void Sha1Update(Sha1Context* context, uint8_t* data, size_t length, bool preserveInput);
// The digest is the five state words (not bytes). Clears the context afterwards.
void Sha1Final(Sha1Context* context, uint32_t digest[5], bool preserveInput);
// The compression function over one 64-byte block.
void Sha1Transform(uint32_t state[5], uint8_t block[64], bool preserveInput);
