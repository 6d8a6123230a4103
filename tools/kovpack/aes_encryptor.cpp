/*
 * Implements AES-128 encryption in CBC mode directly from the field arithmetic. The S-box is
 * computed on first use from multiplicative inverses and the affine map, and the round helpers
 * work on a 16-byte column-major state. The constructor expands the key into eleven round keys and
 * copies the IV into the chain. EncryptCbc updates the chain after each block, so successive calls
 * continue one chain. EncryptBlock runs the rounds on one block alone, and the destructor wipes
 * both the round keys and the chain.
 */
#include "kovpack/aes_encryptor.h"

#include <cstring>
#include <stdexcept>

#include "support/memory.h"

namespace kovpack {
namespace {

// Multiplication by x modulo x^8 + x^4 + x^3 + x + 1.
uint8_t Xtime(uint8_t value) { return uint8_t((value << 1) ^ ((value & 0x80) ? 0x1B : 0)); }

// Shift-and-add multiplication in GF(2^8): each set bit of b adds the current a, and a is doubled
// by Xtime once per bit. For example, Multiply(3, 3) adds 3 for bit 0, doubles a to 6, then adds 6
// for bit 1, giving 3 ^ 6 = 5.
uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b != 0; b >>= 1, a = Xtime(a)) {
    if (b & 1) product ^= a;
  }
  return product;
}

struct SubstitutionBox {
  uint8_t values[256];
  SubstitutionBox() {
    for (int x = 0; x < 256; x++) {
      uint8_t inverse = 0;  // 0 maps to 0
      // Brute-force search for the multiplicative inverse. The loop is skipped for x = 0, which
      // has no inverse, so inverse keeps its 0.
      for (int candidate = 1; candidate < 256 && x != 0; candidate++) {
        if (Multiply(uint8_t(x), uint8_t(candidate)) == 1) {
          inverse = uint8_t(candidate);
          break;
        }
      }
      // Affine transformation: bit i = b_i ^ b_(i+4) ^ b_(i+5) ^ b_(i+6) ^ b_(i+7) ^ c_i, c = 0x63.
      uint8_t result = 0;
      for (int bit = 0; bit < 8; bit++) {
        // Shifting by (bit + k) % 8 picks the bit k places further round the byte; only the lowest
        // bit of the XOR is kept on the next line.
        int value = (inverse >> bit) ^ (inverse >> ((bit + 4) % 8)) ^ (inverse >> ((bit + 5) % 8)) ^
                    (inverse >> ((bit + 6) % 8)) ^ (inverse >> ((bit + 7) % 8)) ^ (0x63 >> bit);
        result |= uint8_t((value & 1) << bit);
      }
      values[x] = result;
    }
  }
};

const uint8_t* Sbox() {
  // Function-local static: the table is built once, on the first call, and every later call reuses
  // it.
  static const SubstitutionBox box;
  return box.values;
}

// The state is 16 bytes, column by column: byte 4c + r is row r of column c.
void SubBytes(uint8_t state[16]) {
  const uint8_t* sbox = Sbox();
  for (int i = 0; i < 16; i++) state[i] = sbox[state[i]];
}

void ShiftRows(uint8_t state[16]) {
  uint8_t shifted[16];
  for (int c = 0; c < 4; c++) {
    // Row r is rotated left by r columns: output column c takes row r from column (c + r) mod 4.
    // Writing into a copy keeps the source bytes intact while they are still being read.
    for (int r = 0; r < 4; r++) shifted[4 * c + r] = state[4 * ((c + r) % 4) + r];
  }
  memcpy(state, shifted, 16);
}

void MixColumns(uint8_t state[16]) {
  // Each column is multiplied by the polynomial {03}x^3 + {01}x^2 + {01}x + {02}.
  for (int c = 0; c < 4; c++) {
    uint8_t* column = state + 4 * c;
    // A copy of the column is needed because column[r] is overwritten while later rows still need
    // the original bytes.
    uint8_t a[4] = {column[0], column[1], column[2], column[3]};
    for (int r = 0; r < 4; r++) {
      uint8_t twice = Xtime(a[r]);
      uint8_t thrice = uint8_t(Xtime(a[(r + 1) % 4]) ^ a[(r + 1) % 4]);
      column[r] = uint8_t(twice ^ thrice ^ a[(r + 2) % 4] ^ a[(r + 3) % 4]);
    }
  }
}

void AddRoundKey(uint8_t state[16], const uint8_t key[16]) {
  for (int i = 0; i < 16; i++) state[i] ^= key[i];
}

}  // namespace

AesCbcEncryptor::AesCbcEncryptor(const uint8_t key[16], const uint8_t iv[16]) {
  const uint8_t* sbox = Sbox();
  // Key expansion for Nk = 4, Nr = 10, on bytes: word i is bytes 4i to 4i + 3.
  uint8_t words[44][4];
  // The first four words are the key itself.
  memcpy(words, key, 16);
  uint8_t roundConstant = 1;
  for (int i = 4; i < 44; i++) {
    uint8_t temp[4];
    memcpy(temp, words[i - 1], 4);
    // Every fourth word gets the rotation, substitution and round constant. The rotation is folded
    // into the indices below.
    if (i % 4 == 0) {
      uint8_t first = temp[0];  // RotWord, then SubWord, then Rcon
      temp[0] = uint8_t(sbox[temp[1]] ^ roundConstant);
      temp[1] = sbox[temp[2]];
      temp[2] = sbox[temp[3]];
      temp[3] = sbox[first];
      // The round constant doubles in GF(2^8) each time it is used: 1, 2, 4 up to 0x80, then 0x1B.
      roundConstant = Xtime(roundConstant);
    }
    for (int j = 0; j < 4; j++) words[i][j] = uint8_t(words[i - 4][j] ^ temp[j]);
  }
  // words is contiguous, so 44 words of 4 bytes copy directly into 11 round keys of 16 bytes.
  memcpy(roundKeys_, words, sizeof(roundKeys_));
  SecureWipe(words, sizeof(words));
  memcpy(chain_, iv, 16);
}

AesCbcEncryptor::~AesCbcEncryptor() {
  SecureWipe(roundKeys_, sizeof(roundKeys_));
  SecureWipe(chain_, sizeof(chain_));
}

void AesCbcEncryptor::EncryptBlock(uint8_t block[16]) const {
  AddRoundKey(block, roundKeys_[0]);
  for (int round = 1; round <= 10; round++) {
    SubBytes(block);
    ShiftRows(block);
    // The final round omits MixColumns.
    if (round != 10) MixColumns(block);
    AddRoundKey(block, roundKeys_[round]);
  }
}

void AesCbcEncryptor::EncryptCbc(uint8_t* data, size_t size) {
  // Partial blocks are rejected before any byte or the chain is changed.
  if (size % 16 != 0) throw std::invalid_argument("AES-CBC encryption needs whole 16-byte blocks");
  for (size_t offset = 0; offset < size; offset += 16) {
    uint8_t* block = data + offset;
    for (int i = 0; i < 16; i++) block[i] ^= chain_[i];
    EncryptBlock(block);
    // The ciphertext becomes the chain for the next block, and it stays in chain_ for the next
    // call.
    memcpy(chain_, block, 16);
  }
}

}  // namespace kovpack
