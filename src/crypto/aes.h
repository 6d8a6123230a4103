#pragma once
// AES-128 decryption (FIPS-197) in cipher-block-chaining mode. The module only
// decrypts. The decryptor keeps the chaining value between calls, so a stream can
// be decrypted in pieces of any multiple of 16 bytes.
//
// Two implementations give the same results: the table-driven one below, which
// works everywhere, and one with the processor's AES instructions, chosen at run
// time when the processor has them (it decrypts several CBC blocks at once).
#include <cstddef>
#include <cstdint>

constexpr size_t kAesBlockSize = 16;

// Process-wide lookup tables, built once from logarithm and antilogarithm tables
// of GF(2^8) (reduction polynomial 0x11B, generator 3). Words are little-endian
// columns: bits 8r to 8r + 7 hold row r.
struct AesTables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
  uint8_t roundConstants[10];
  // The inverse S-box combined with InvMixColumns, one table per byte rotation:
  // decryptRound[r][x] is the column that input byte x in row r contributes.
  uint32_t decryptRound[4][256];
  // InvMixColumns alone, one table per row; converts round keys for the
  // equivalent inverse cipher.
  uint32_t invMixColumns[4][256];
};

// The tables, built on first use (they count as built once sbox[0], truly 0x63,
// is non-zero).
const AesTables& GetAesTables();

enum class AesPath { Tables, Instructions };

// Whether the processor offers the AES instructions (checked once).
bool AesInstructionsAvailable();

class AesDecryptor {
 public:
  // Builds the tables if needed and picks the fastest path the processor offers.
  AesDecryptor();
  // Wipes the key schedule and the chaining value.
  ~AesDecryptor();
  AesDecryptor(const AesDecryptor&) = delete;
  AesDecryptor& operator=(const AesDecryptor&) = delete;

  // Expands the key into the round keys of the equivalent inverse cipher and
  // starts a new chain from the initialization vector.
  void Init(const uint8_t key[16], const uint8_t iv[16]);

  // Decrypts length / 16 whole blocks from input to output (which may be the same
  // buffer) and returns the bytes processed. A trailing partial block is not
  // touched; no input or a length of 0 or less returns 0.
  ptrdiff_t DecryptCbc(const uint8_t* input, ptrdiff_t length, uint8_t* output);

  // Chooses an implementation; the instruction path only when the processor has
  // it. Returns whether the requested path is now in use.
  bool UsePath(AesPath path);
  AesPath CurrentPath() const { return path_; }

  bool decrypting = false;
  uint8_t chain[16] = {};  // the IV at first, then the last ciphertext block
  // Round 0 is the plain first key, 1 to 9 went through InvMixColumns, 10 is the
  // last key of the expansion (applied first when decrypting).
  alignas(16) uint8_t roundKeys[11][16] = {};

 private:
  void DecryptBlocksWithTables(const uint8_t* input, size_t blocks, uint8_t* output);

  AesPath path_ = AesPath::Tables;
};
