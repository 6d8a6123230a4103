/*
 * Derives an AES-128 key and IV from the password and salt, then CBC-encrypts a zero-padded copy
 * of the input. EncryptPackedData derives the key on every call and wipes it before returning.
 * HeaderEncryptor derives once in its constructor, keeps the key until its destructor wipes it,
 * and puts the plain salt in front of each encrypted header.
 */
#include "kovpack/encryption.h"

#include <algorithm>
#include <stdexcept>

#include "crypto/key_derivation.h"
#include "kovpack/aes_encryptor.h"
#include "platform/platform.h"
#include "support/memory.h"

namespace kovpack {
namespace {

// Lowest unpack version that encrypts with this derivation, and the first whose
// derivation preserves its SHA-1 input.
constexpr int kFirstAesVersion = 29;
constexpr int kFirstPreservingVersion = 36;

void DeriveOrThrow(const std::string& password, const uint8_t* salt, bool preserveInput, uint8_t key[16],
                   uint8_t iv[16]) {
  // A failed derivation becomes std::invalid_argument, which the message reports as an empty
  // password.
  if (!GetKeyAndIv(password.c_str(), salt, preserveInput, key, iv))
    throw std::invalid_argument("encryption needs a non-empty password");
}

std::vector<uint8_t> EncryptPadded(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t size) {
  // For example, 20 bytes become 32, the last 12 of them zero.
  std::vector<uint8_t> result(PaddedSize(size), 0);
  std::copy(data, data + size, result.begin());
  // A new encryptor starts from the same IV on each call, so every header begins a fresh chain.
  AesCbcEncryptor encryptor(key, iv);
  encryptor.EncryptCbc(result.data(), result.size());
  return result;
}

}  // namespace

Salt MakeRandomSalt() {
  Salt salt;
  if (!platform::RandomBytes(salt.data(), salt.size()))
    throw std::runtime_error("cannot read the system's random source");
  return salt;
}

std::vector<uint8_t> EncryptPackedData(const std::string& password, const uint8_t* salt, int unpVer,
                                       const std::vector<uint8_t>& bytes) {
  // The version is checked before any derivation work is done.
  if (unpVer < kFirstAesVersion) throw std::invalid_argument("AES encryption needs unpack version 29 or later");
  uint8_t key[16], iv[16];
  // Versions 36 and up select the input-preserving derivation.
  DeriveOrThrow(password, salt, unpVer >= kFirstPreservingVersion, key, iv);
  std::vector<uint8_t> result = EncryptPadded(key, iv, bytes.data(), bytes.size());
  // The key and IV are wiped as soon as the data is encrypted.
  SecureWipe(key, sizeof(key));
  SecureWipe(iv, sizeof(iv));
  return result;
}

HeaderEncryptor::HeaderEncryptor(const std::string& password, const Salt& salt, int encryptVersion) : salt_(salt) {
  DeriveOrThrow(password, salt_.data(), encryptVersion >= kFirstPreservingVersion, key_, iv_);
}

HeaderEncryptor::~HeaderEncryptor() {
  SecureWipe(key_, sizeof(key_));
  SecureWipe(iv_, sizeof(iv_));
}

std::vector<uint8_t> HeaderEncryptor::EncryptBlockHeader(const std::vector<uint8_t>& header) const {
  // The salt comes first, so the output is 8 + PaddedSize(header.size()) bytes.
  std::vector<uint8_t> result(salt_.begin(), salt_.end());
  std::vector<uint8_t> encrypted = EncryptPadded(key_, iv_, header.data(), header.size());
  result.insert(result.end(), encrypted.begin(), encrypted.end());
  return result;
}

}  // namespace kovpack
