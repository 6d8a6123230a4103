#pragma once
// Encryption of packed file data and of block headers for the archive writer.
// Keys come from the module's own key derivation (password + salt, 262,144 SHA-1
// steps, cached); the cipher is the packer's AES-128 CBC encryptor.
//
// Every new salt costs the reader one full derivation when extracting (it caches
// the last four): a header encrypted with the salt of its block's data costs
// nothing more.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovpack {

constexpr size_t kSaltSize = 8;
using Salt = std::array<uint8_t, kSaltSize>;

// Eight bytes from the system's random source; throws std::runtime_error when it
// cannot be read.
Salt MakeRandomSalt();

// Encrypted data and headers are whole 16-byte blocks.
constexpr size_t PaddedSize(size_t size) { return (size + 15) / 16 * 16; }

// Encrypts the packed data of one file (or service block) for its unpack version
// (29 or 36: below 36 the key derivation hashes a buffer altered by SHA-1, from 36
// on it does not). `salt` may be null for a block without FF_SALT. The result is
// zero-padded to a multiple of 16 bytes; its length is the block's packed size.
// Throws std::invalid_argument for an empty password or a version below 29.
std::vector<uint8_t> EncryptPackedData(const std::string& password, const uint8_t* salt, int unpVer,
                                       const std::vector<uint8_t>& bytes);

// Everything the writer needs to encrypt the headers of one archive
// (MF_ENCRYPTED_HEADERS): each block after the main block is stored as its 8-byte
// plain salt followed by the header encrypted from a fresh chain and padded to a
// multiple of 16 bytes. The key is derived once per encryptor.
class HeaderEncryptor {
 public:
  // `encryptVersion` is the main header's byte (MF_ENC_VERSION); from 36 on the
  // derivation preserves its input. Throws std::invalid_argument for an empty
  // password.
  HeaderEncryptor(const std::string& password, const Salt& salt, int encryptVersion);
  ~HeaderEncryptor();
  HeaderEncryptor(const HeaderEncryptor&) = delete;
  HeaderEncryptor& operator=(const HeaderEncryptor&) = delete;

  // Salt + encrypted header, 8 + PaddedSize(header.size()) bytes.
  std::vector<uint8_t> EncryptBlockHeader(const std::vector<uint8_t>& header) const;

  const Salt& salt() const { return salt_; }

 private:
  Salt salt_;
  uint8_t key_[16];
  uint8_t iv_[16];
};

}  // namespace kovpack
