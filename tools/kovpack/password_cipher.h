#pragma once
// The Cipher of the archive writer for a password: AES-128 CBC with the keys of
// the module's key derivation, and salts from the system's random source.
#include <string>

#include "kovpack/cipher.h"

namespace kovpack {

class PasswordCipher : public Cipher {
 public:
  // Throws std::invalid_argument for an empty password or one longer than the
  // module's 127 characters.
  explicit PasswordCipher(std::string password);
  ~PasswordCipher() override;
  std::vector<uint8_t> Encrypt(std::span<const uint8_t> plain, const Salt* salt, bool altHash) override;
  Salt NewSalt() override;

 private:
  std::string password_;
};

}  // namespace kovpack
