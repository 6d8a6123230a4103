#include "support/crc32_folding.h"

#include "support/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>
#include <immintrin.h>
#include <wmmintrin.h>

#define ZENDOR_CLMUL_TARGET __attribute__((target("pclmul,sse2")))
#define ZENDOR_WIDE_CLMUL_TARGET __attribute__((target("pclmul,sse2,avx2,vpclmulqdq")))

namespace {

// The register is reflected: the first bit of the data is the highest power of
// x. A 128-bit block that stands n bits before the end of the data contributes
// block * x^n mod P, so moving it forward over later data means multiplying its
// two 64-bit halves by x^n mod P for their distances and adding (XOR) the
// products to the block that is n bits further on. Each constant below is
// x^k mod P, bit-reversed and shifted left by one, because the carry-less product
// of two bit-reversed operands comes out one place short.
constexpr uint64_t kFold1024Low = 0x1E88EF372;  // x^(8*128+32) mod P
constexpr uint64_t kFold1024High = 0x14A7FE880; // x^(8*128-32) mod P
constexpr uint64_t kFold512Low = 0x154442BD4;   // x^(4*128+32) mod P
constexpr uint64_t kFold512High = 0x1C6E41596;  // x^(4*128-32) mod P
constexpr uint64_t kFold256Low = 0x0F1DA05AA;   // x^(2*128+32) mod P
constexpr uint64_t kFold256High = 0x15A546366;  // x^(2*128-32) mod P
constexpr uint64_t kFold128Low = 0x1751997D0;   // x^(128+32) mod P
constexpr uint64_t kFold128High = 0x0CCAA009E;  // x^(128-32) mod P
constexpr uint64_t kFold64 = 0x163CD6124;       // x^64 mod P
// Barrett reduction: the polynomial itself (0xEDB88320 with its x^32 term) and
// floor(x^64 / P), both bit-reversed as above.
constexpr uint64_t kPolynomial = 0x1DB710641;
constexpr uint64_t kBarrettQuotient = 0x1F7011641;

ZENDOR_CLMUL_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `block` moved forward by the distance the constants stand for, added to `next`.
ZENDOR_CLMUL_TARGET inline __m128i Fold(__m128i block, __m128i constants, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(block, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(block, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Fold on two blocks side by side in a 32-byte register.
ZENDOR_WIDE_CLMUL_TARGET inline __m256i LoadWide(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZENDOR_WIDE_CLMUL_TARGET inline __m256i FoldWide(__m256i blocks, __m256i constants, __m256i next) {
  __m256i low = _mm256_clmulepi64_epi128(blocks, constants, 0x00);
  __m256i high = _mm256_clmulepi64_epi128(blocks, constants, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

// The register for a last 128-bit block (with nothing after it).
ZENDOR_CLMUL_TARGET inline uint32_t Reduce(__m128i block) {
  const __m128i low32Lanes = _mm_setr_epi32(-1, 0, -1, 0);
  const __m128i fold128 = _mm_set_epi64x(int64_t(kFold128High), int64_t(kFold128Low));

  // 128 to 96 bits: the first half moved forward by 64 bits onto the second.
  __m128i product = _mm_clmulepi64_si128(block, fold128, 0x10);
  block = _mm_xor_si128(_mm_srli_si128(block, 8), product);

  // 96 to 64 bits: the first 32 bits moved forward by 64 bits.
  __m128i rest = _mm_srli_si128(block, 4);
  product = _mm_clmulepi64_si128(_mm_and_si128(block, low32Lanes), _mm_set_epi64x(0, int64_t(kFold64)), 0x00);
  block = _mm_xor_si128(product, rest);

  // 64 to 32 bits: Barrett reduction, the remainder without a division.
  const __m128i barrett = _mm_set_epi64x(int64_t(kBarrettQuotient), int64_t(kPolynomial));
  __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(block, low32Lanes), barrett, 0x10);
  product = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32Lanes), barrett, 0x00);
  block = _mm_xor_si128(block, product);
  return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(block, 4)));
}

}  // namespace

ZENDOR_CLMUL_TARGET ZENDOR_REALIGN_STACK uint32_t Crc32WithCarrylessMultiply(uint32_t crc, const uint8_t* data,
                                                                             size_t size) {
  const __m128i fold512 = _mm_set_epi64x(int64_t(kFold512High), int64_t(kFold512Low));
  const __m128i fold128 = _mm_set_epi64x(int64_t(kFold128High), int64_t(kFold128Low));

  // Four blocks in flight hide the latency of the multiplications. The register
  // enters as the table loop takes it: XORed into the first four bytes.
  __m128i b0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(int(crc)));
  __m128i b1 = Load(data + 16);
  __m128i b2 = Load(data + 32);
  __m128i b3 = Load(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    b0 = Fold(b0, fold512, Load(data));
    b1 = Fold(b1, fold512, Load(data + 16));
    b2 = Fold(b2, fold512, Load(data + 32));
    b3 = Fold(b3, fold512, Load(data + 48));
  }
  b0 = Fold(b0, fold128, b1);
  b0 = Fold(b0, fold128, b2);
  b0 = Fold(b0, fold128, b3);
  for (; size >= 16; data += 16, size -= 16) b0 = Fold(b0, fold128, Load(data));
  return Reduce(b0);
}

// The same folding with eight blocks in flight, two in each of four 32-byte
// registers: every block moves 8 * 128 bits forward per step. At the end the
// registers fold onto each other (2 * 128 bits apart), and the two halves of the
// last one onto each other, leaving one block for the 16-byte steps and the
// reduction above.
ZENDOR_WIDE_CLMUL_TARGET ZENDOR_REALIGN_STACK uint32_t Crc32WithWideCarrylessMultiply(uint32_t crc,
                                                                                     const uint8_t* data,
                                                                                     size_t size) {
  const __m256i fold1024 = _mm256_set_epi64x(int64_t(kFold1024High), int64_t(kFold1024Low), int64_t(kFold1024High),
                                             int64_t(kFold1024Low));
  const __m256i fold256 = _mm256_set_epi64x(int64_t(kFold256High), int64_t(kFold256Low), int64_t(kFold256High),
                                            int64_t(kFold256Low));
  const __m128i fold128 = _mm_set_epi64x(int64_t(kFold128High), int64_t(kFold128Low));

  __m256i y0 = _mm256_xor_si256(LoadWide(data), _mm256_setr_epi32(int(crc), 0, 0, 0, 0, 0, 0, 0));
  __m256i y1 = LoadWide(data + 32);
  __m256i y2 = LoadWide(data + 64);
  __m256i y3 = LoadWide(data + 96);
  data += 128;
  size -= 128;
  for (; size >= 128; data += 128, size -= 128) {
    y0 = FoldWide(y0, fold1024, LoadWide(data));
    y1 = FoldWide(y1, fold1024, LoadWide(data + 32));
    y2 = FoldWide(y2, fold1024, LoadWide(data + 64));
    y3 = FoldWide(y3, fold1024, LoadWide(data + 96));
  }
  y0 = FoldWide(y0, fold256, y1);
  y0 = FoldWide(y0, fold256, y2);
  y0 = FoldWide(y0, fold256, y3);
  __m128i b0 = Fold(_mm256_castsi256_si128(y0), fold128, _mm256_extracti128_si256(y0, 1));
  for (; size >= 16; data += 16, size -= 16) b0 = Fold(b0, fold128, Load(data));
  return Reduce(b0);
}

#else

#include "support/crc32.h"

uint32_t Crc32WithWideCarrylessMultiply(uint32_t crc, const uint8_t* data, size_t size) {
  return Crc32WithTables(crc, data, size);
}

// Never chosen on these processors; kept correct all the same.
uint32_t Crc32WithCarrylessMultiply(uint32_t crc, const uint8_t* data, size_t size) {
  return Crc32WithTables(crc, data, size);
}

#endif
