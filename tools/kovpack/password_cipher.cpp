#include "kovpack/password_cipher.h"

#include <stdexcept>

#include "kovpack/encryption.h"
#include "kovpack/entry_name.h"
#include "platform/platform.h"
#include "support/memory.h"

namespace kovpack {

namespace {

// The key derivation takes the password in the system's narrow code page, as
// the module has it from its dialog or command line: UTF-8 on Linux, the ANSI
// code page on Windows. The packer holds text as UTF-8.
std::string NarrowPassword(std::string utf8) {
#ifdef _WIN32
  std::u16string wide = Utf8ToUtf16(utf8);
  char narrow[1024];
  if (!platform::WideToAnsi(wide.c_str(), narrow, sizeof narrow))
    throw std::invalid_argument("the password cannot be written in the system's code page");
  SecureWipe(utf8.data(), utf8.size());
  return narrow;
#else
  return utf8;
#endif
}

}  // namespace

PasswordCipher::PasswordCipher(std::string password, std::optional<std::string> saltSeed)
    : password_(NarrowPassword(std::move(password))),
      salts_(saltSeed ? SaltSequence(std::move(*saltSeed)) : SaltSequence::Random()) {
  if (password_.empty()) throw std::invalid_argument("the password is empty");
  // The module keeps at most 127 bytes of a password.
  if (password_.size() > 127) throw std::invalid_argument("the password is longer than 127 bytes");
}

PasswordCipher::~PasswordCipher() { SecureWipe(password_.data(), password_.size()); }

std::vector<uint8_t> PasswordCipher::Encrypt(std::span<const uint8_t> plain, const Salt* salt, bool altHash) {
  // Headers and data use the same derivation; the version only selects the hash.
  return EncryptPackedData(password_, salt ? salt->data() : nullptr, altHash ? kAltHashUnpVer : kDefaultUnpVer,
                           std::vector<uint8_t>(plain.begin(), plain.end()));
}

Salt PasswordCipher::NewSalt() { return salts_.Next(); }

}  // namespace kovpack
