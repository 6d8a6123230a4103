#pragma once
// Cipher: the encryption the archive writer needs, implemented by the packer's
// AES-128 code.
//
// The writer encrypts two things with it:
//  - the packed data of an entry (FF_ENCRYPTED): the key comes from the
//    password, the block's salt and the alternative-hash flag
//    (unpVer >= 36); the result is a whole number of 16-byte blocks and its
//    length becomes the entry's packed size;
//  - with MF_ENCRYPTED_HEADERS, every block header after the main block: each
//    header is padded to 16 bytes and encrypted on its own (the chain starts
//    from the derived initialization vector for every header), with a salt
//    and the flag encryptVersion >= 36; the plain salt is written before it.
//
// Encrypt pads `plain` with zero bytes to a multiple of 16 and encrypts it in
// CBC mode with the key and initialization vector derived from the password,
// `salt` (none: derivation without salt) and `altHash`. NewSalt gives the next
// salt: the writer asks for one per encrypted block (once per archive with a
// shared salt), and headers reuse the salt of their block.
#include <cstdint>
#include <span>
#include <vector>

#include "kovpack/format.h"

namespace kovpack {

class Cipher {
 public:
  virtual ~Cipher() = default;
  virtual std::vector<uint8_t> Encrypt(std::span<const uint8_t> plain, const Salt* salt, bool altHash) = 0;
  virtual Salt NewSalt() = 0;
};

}  // namespace kovpack
