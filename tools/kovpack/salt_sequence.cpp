/*
 * Salts come from SHA-1 over the seed plus a 64-bit counter, cut to the salt's size, so one seed
 * always gives the same series. Each temporary copy of the seed is wiped once it has been used.
 */
#include "kovpack/salt_sequence.h"

#include <cstring>
#include <stdexcept>

#include "crypto/sha1.h"
#include "platform/platform.h"
#include "support/memory.h"

namespace kovpack {

namespace {
constexpr size_t kRandomSeedSize = 16;
}

SaltSequence SaltSequence::Random() {
  std::string seed(kRandomSeedSize, '\0');
  if (!platform::RandomBytes(seed.data(), seed.size())) throw std::runtime_error("cannot read the system's random source");
  SaltSequence salts(seed);
  SecureWipe(seed.data(), seed.size());
  return salts;
}

SaltSequence::SaltSequence(std::string seed) : seed_(seed.begin(), seed.end()) {
  SecureWipe(seed.data(), seed.size());
}

SaltSequence::~SaltSequence() {
  if (!seed_.empty()) SecureWipe(seed_.data(), seed_.size());
}

Salt SaltSequence::Next() {
  std::vector<uint8_t> input = seed_;
  // Counter bytes go in low byte first: next_ = 1 appends 01 00 00 00 00 00 00 00.
  for (int shift = 0; shift < 64; shift += 8) input.push_back(uint8_t(next_ >> shift));
  next_++;
  Sha1Context context;
  Sha1Init(&context);
  Sha1Update(&context, input.data(), input.size(), true);
  uint32_t digest[5];
  Sha1Final(&context, digest, true);
  SecureWipe(input.data(), input.size());
  Salt salt;
  // Digest words are split high byte first: byte 5 is bits 16 to 23 of word 1.
  for (size_t i = 0; i < salt.size(); i++) salt[i] = uint8_t(digest[i / 4] >> (24 - 8 * (i % 4)));
  return salt;
}

}  // namespace kovpack
