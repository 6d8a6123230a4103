#include "crypto/aes.h"

#include <cstring>

#include "crypto/aes_instructions.h"
#include "support/little_endian.h"
#include "support/memory.h"
#include "support/secrets.h"

namespace {

AesTables g_tables;  // all zero until built

inline uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> ((32 - bits) & 31)); }

inline uint8_t Byte(uint32_t word, int index) { return uint8_t(word >> (8 * index)); }

// Multiplication by x in GF(2^8) modulo 0x11B.
inline uint8_t Double(uint8_t value) { return uint8_t((value << 1) ^ ((value & 0x80) ? 0x1B : 0)); }

inline uint8_t RotateByteLeft(uint8_t value, int bits) { return uint8_t((value << bits) | (value >> (8 - bits))); }

// Runs once per process: compiled for size (cold), as the code around it is.
[[gnu::cold]] void BuildAesTables(AesTables& tables) {
  uint8_t antilog[255];
  uint8_t log[256] = {};
  uint8_t power = 1;
  for (int i = 0; i < 255; i++) {
    antilog[i] = power;
    log[power] = uint8_t(i);
    power ^= Double(power);  // times the generator 3
  }
  auto multiply = [&](uint8_t a, uint8_t b) -> uint8_t {
    if (a == 0 || b == 0) return 0;
    return antilog[(log[a] + log[b]) % 255];
  };

  for (int i = 0; i < 10; i++) tables.roundConstants[i] = i == 0 ? 1 : Double(tables.roundConstants[i - 1]);

  uint8_t sboxOfZero = 0;
  for (int x = 0; x < 256; x++) {
    uint8_t inverse = x == 0 ? 0 : antilog[(255 - log[x]) % 255];
    uint8_t s = uint8_t(inverse ^ RotateByteLeft(inverse, 1) ^ RotateByteLeft(inverse, 2) ^
                        RotateByteLeft(inverse, 3) ^ RotateByteLeft(inverse, 4) ^ 0x63);
    tables.inverseSbox[s] = uint8_t(x);
    if (x == 0)
      sboxOfZero = s;
    else
      tables.sbox[x] = s;
  }

  // InvMixColumns multiplies each column by rows (0e 0b 0d 09) rotated; the column
  // that one input byte contributes is (0e 09 0d 0b) times it, rotated to its row.
  for (int x = 0; x < 256; x++) {
    auto mixColumn = [&](uint8_t value) -> uint32_t {
      return uint32_t(multiply(0x0E, value)) | uint32_t(multiply(0x09, value)) << 8 |
             uint32_t(multiply(0x0D, value)) << 16 | uint32_t(multiply(0x0B, value)) << 24;
    };
    uint32_t decrypt = mixColumn(tables.inverseSbox[x]);
    uint32_t mix = mixColumn(uint8_t(x));
    for (int row = 0; row < 4; row++) {
      tables.decryptRound[row][x] = RotateLeft(decrypt, 8 * row);
      tables.invMixColumns[row][x] = RotateLeft(mix, 8 * row);
    }
  }
  // Written last: a non-zero sbox[0] marks the tables as complete.
  tables.sbox[0] = sboxOfZero;
}

}  // namespace

const AesTables& GetAesTables() {
  if (g_tables.sbox[0] == 0) BuildAesTables(g_tables);
  return g_tables;
}

bool AesInstructionsAvailable() {
  static const bool available = ProcessorHasAesInstructions();
  return available;
}

// Construction and the key schedule run once per file: compiled for size (cold).
[[gnu::cold]] AesDecryptor::AesDecryptor() {
  GetAesTables();
  UsePath(AesPath::Instructions);
  RegisterSecret(roundKeys, sizeof(roundKeys));
}

AesDecryptor::~AesDecryptor() {
  SecureWipe(chain, sizeof(chain));
  SecureWipe(roundKeys, sizeof(roundKeys));
  UnregisterSecret(roundKeys);
}

bool AesDecryptor::UsePath(AesPath path) {
  if (path == AesPath::Instructions && !AesInstructionsAvailable()) return false;
  path_ = path;
  return true;
}

[[gnu::cold]] void AesDecryptor::Init(const uint8_t key[16], const uint8_t iv[16]) {
  const AesTables& tables = GetAesTables();
  decrypting = true;
  memcpy(chain, iv, 16);

  // FIPS-197 key expansion for Nk = 4: 44 words, little-endian so that byte 0 of
  // a word is its first byte in the key.
  uint32_t words[44];
  for (int i = 0; i < 4; i++) words[i] = LoadLittleEndian32(key + 4 * i);
  for (int i = 4; i < 44; i++) {
    uint32_t temp = words[i - 1];
    if (i % 4 == 0) {
      uint32_t rotated = RotateLeft(temp, 24);  // RotWord: the first byte moves last
      temp = uint32_t(tables.sbox[Byte(rotated, 0)]) | uint32_t(tables.sbox[Byte(rotated, 1)]) << 8 |
             uint32_t(tables.sbox[Byte(rotated, 2)]) << 16 | uint32_t(tables.sbox[Byte(rotated, 3)]) << 24;
      temp ^= tables.roundConstants[i / 4 - 1];
    }
    words[i] = words[i - 4] ^ temp;
  }
  // The middle round keys go through InvMixColumns so that decryption has the
  // same round structure as encryption.
  for (int round = 0; round < 11; round++) {
    for (int column = 0; column < 4; column++) {
      uint32_t word = words[4 * round + column];
      if (round > 0 && round < 10) {
        word = tables.invMixColumns[0][Byte(word, 0)] ^ tables.invMixColumns[1][Byte(word, 1)] ^
               tables.invMixColumns[2][Byte(word, 2)] ^ tables.invMixColumns[3][Byte(word, 3)];
      }
      StoreLittleEndian32(roundKeys[round] + 4 * column, word);
    }
  }
  SecureWipe(words, sizeof(words));
}

ptrdiff_t AesDecryptor::DecryptCbc(const uint8_t* input, ptrdiff_t length, uint8_t* output) {
  if (input == nullptr || length <= 0) return 0;
  size_t blocks = size_t(length) / 16;
  if (path_ == AesPath::Instructions)
    DecryptCbcWithAesInstructions(roundKeys, chain, input, blocks, output);
  else
    DecryptBlocksWithTables(input, blocks, output);
  return ptrdiff_t(blocks * 16);
}

void AesDecryptor::DecryptBlocksWithTables(const uint8_t* input, size_t blocks, uint8_t* output) {
  const AesTables& t = g_tables;
  const uint32_t(*td)[256] = t.decryptRound;
  for (size_t block = 0; block < blocks; block++, input += 16, output += 16) {
    uint8_t ciphertext[16];
    memcpy(ciphertext, input, 16);  // kept before the output may overwrite it

    uint32_t s[4];
    for (int c = 0; c < 4; c++) s[c] = LoadLittleEndian32(ciphertext + 4 * c) ^ LoadLittleEndian32(roundKeys[10] + 4 * c);
    for (int round = 9; round >= 1; round--) {
      const uint8_t* key = roundKeys[round];
      // Inverse row shift: row r of column c comes from column c - r.
      uint32_t n0 = td[0][Byte(s[0], 0)] ^ td[1][Byte(s[3], 1)] ^ td[2][Byte(s[2], 2)] ^ td[3][Byte(s[1], 3)];
      uint32_t n1 = td[0][Byte(s[1], 0)] ^ td[1][Byte(s[0], 1)] ^ td[2][Byte(s[3], 2)] ^ td[3][Byte(s[2], 3)];
      uint32_t n2 = td[0][Byte(s[2], 0)] ^ td[1][Byte(s[1], 1)] ^ td[2][Byte(s[0], 2)] ^ td[3][Byte(s[3], 3)];
      uint32_t n3 = td[0][Byte(s[3], 0)] ^ td[1][Byte(s[2], 1)] ^ td[2][Byte(s[1], 2)] ^ td[3][Byte(s[0], 3)];
      s[0] = n0 ^ LoadLittleEndian32(key);
      s[1] = n1 ^ LoadLittleEndian32(key + 4);
      s[2] = n2 ^ LoadLittleEndian32(key + 8);
      s[3] = n3 ^ LoadLittleEndian32(key + 12);
    }
    for (int c = 0; c < 4; c++) {
      for (int r = 0; r < 4; r++) {
        uint8_t plain = t.inverseSbox[Byte(s[(c - r + 4) & 3], r)] ^ roundKeys[0][4 * c + r];
        output[4 * c + r] = plain ^ chain[4 * c + r];
      }
    }
    memcpy(chain, ciphertext, 16);
  }
}
