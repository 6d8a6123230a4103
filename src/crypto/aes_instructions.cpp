/*
 * Decrypts AES-128 CBC data with the x86 AES instructions, eight blocks at a time and then the
 * rest one by one. It takes round keys already in the equivalent-inverse-cipher form and a chain
 * value that the caller keeps between calls. On other processors the function is an empty stub, so
 * callers must check for the instructions first.
 */
#include "crypto/aes_instructions.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>
#include <wmmintrin.h>

#include "support/cpu_features.h"
#include "support/memory.h"

// Only functions marked with this attribute may use the AES and SSE2 intrinsics, so the rest of
// the build stays generic.
#define ZENDOR_AES_TARGET __attribute__((target("aes,sse2")))

namespace {

// Blocks decrypted side by side: CBC decryption has no dependency between blocks,
// and several blocks in flight hide the latency of each instruction.
constexpr int kParallelBlocks = 8;

// Unaligned loads and stores, so input, output and chain need no 16-byte alignment.
ZENDOR_AES_TARGET inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

ZENDOR_AES_TARGET inline void Store(uint8_t* p, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), value); }

// Equivalent inverse cipher: whitening with round key 10, nine AESDEC rounds with the
// InvMixColumns-converted keys 9 to 1, then AESDECLAST with the plain key 0.
ZENDOR_AES_TARGET inline __m128i DecryptBlock(__m128i block, const __m128i keys[11]) {
  block = _mm_xor_si128(block, keys[10]);
  for (int round = 9; round >= 1; round--) block = _mm_aesdec_si128(block, keys[round]);
  return _mm_aesdeclast_si128(block, keys[0]);
}

}  // namespace

ZENDOR_AES_TARGET ZENDOR_REALIGN_STACK void DecryptCbcWithAesInstructions(const uint8_t roundKeys[11][16],
                                                                          uint8_t chain[16], const uint8_t* input,
                                                                          size_t blocks, uint8_t* output) {
  __m128i keys[11];
  for (int round = 0; round < 11; round++) keys[round] = Load(roundKeys[round]);
  __m128i previous = Load(chain);

  size_t done = 0;
  for (; done + kParallelBlocks <= blocks; done += kParallelBlocks) {
    const uint8_t* in = input + 16 * done;
    uint8_t* out = output + 16 * done;
    // Every ciphertext block is loaded before any output is stored, so in-place
    // decryption reads the right bytes.
    __m128i ciphertext[kParallelBlocks], state[kParallelBlocks];
#pragma GCC unroll 8
    for (int i = 0; i < kParallelBlocks; i++) {
      ciphertext[i] = Load(in + 16 * i);
      state[i] = _mm_xor_si128(ciphertext[i], keys[10]);
    }
    for (int round = 9; round >= 1; round--) {
#pragma GCC unroll 8
      for (int i = 0; i < kParallelBlocks; i++) state[i] = _mm_aesdec_si128(state[i], keys[round]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < kParallelBlocks; i++) {
      state[i] = _mm_aesdeclast_si128(state[i], keys[0]);
      // CBC: each plaintext is the decrypted block XOR the ciphertext before it. The group's first
      // block uses the last ciphertext of the previous group or of the previous call.
      state[i] = _mm_xor_si128(state[i], i == 0 ? previous : ciphertext[i - 1]);
    }
    previous = ciphertext[kParallelBlocks - 1];
#pragma GCC unroll 8
    for (int i = 0; i < kParallelBlocks; i++) Store(out + 16 * i, state[i]);
  }
  // The fewer than eight blocks that remain: for 11 blocks the group loop does 8 and this loop
  // does 3.
  for (; done < blocks; done++) {
    __m128i ciphertext = Load(input + 16 * done);
    Store(output + 16 * done, _mm_xor_si128(DecryptBlock(ciphertext, keys), previous));
    previous = ciphertext;
  }
  // Storing the last ciphertext lets the next call continue the same chain.
  Store(chain, previous);
  SecureWipe(keys, sizeof(keys));
}

#else

void DecryptCbcWithAesInstructions(const uint8_t (*)[16], uint8_t*, const uint8_t*, size_t, uint8_t*) {}

#endif
