#pragma once
// The Cipher of the archive writer for a password: AES-128 CBC with the keys of
// the module's key derivation, and the salts of a SaltSequence (seeded from the
// system's random source unless a seed is given).
#include <optional>
#include <string>

#include "kovpack/cipher.h"
#include "kovpack/salt_sequence.h"

namespace kovpack {

class PasswordCipher : public Cipher {
 public:
  // Throws std::invalid_argument for an empty password or one longer than the
  // module's 127 characters. With `saltSeed` the salts follow from it alone, so
  // that the same inputs give the same archive.
  explicit PasswordCipher(std::string password, std::optional<std::string> saltSeed = std::nullopt);
  ~PasswordCipher() override;
  std::vector<uint8_t> Encrypt(std::span<const uint8_t> plain, const Salt* salt, bool altHash) override;
  Salt NewSalt() override;

 private:
  std::string password_;
  SaltSequence salts_;
};

}  // namespace kovpack
