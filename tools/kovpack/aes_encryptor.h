#pragma once
// AES-128 encryption (FIPS-197) in cipher-block-chaining mode, for the packer.
// It is written apart from the module's decryptor, byte by byte as the standard
// describes the cipher, so that the two halves check each other.
#include <cstddef>
#include <cstdint>

namespace kovpack {

class AesCbcEncryptor {
 public:
  AesCbcEncryptor(const uint8_t key[16], const uint8_t iv[16]);
  ~AesCbcEncryptor();  // wipes the key schedule and the chain
  AesCbcEncryptor(const AesCbcEncryptor&) = delete;
  AesCbcEncryptor& operator=(const AesCbcEncryptor&) = delete;

  // Encrypts `size` bytes in place; `size` must be a multiple of 16. The chain
  // continues from one call to the next.
  void EncryptCbc(uint8_t* data, size_t size);

  // One block without chaining (the standard's examples are single blocks).
  void EncryptBlock(uint8_t block[16]) const;

 private:
  uint8_t roundKeys_[11][16];
  uint8_t chain_[16];
};

}  // namespace kovpack
