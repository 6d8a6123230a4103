#pragma once
// SaltSequence: the salts of one archive. Every encrypted data area gets its own
// salt, so that its key and initialization vector differ from every other one
// (with one salt for all, two files that begin alike begin with the same
// ciphertext).
//
// The salts are the first 8 bytes of SHA-1(seed, n) for n = 0, 1, 2, ...: one
// read of the system's random source per archive gives the seed, and a seed
// given by the user makes the whole archive reproducible (the same inputs and
// seed give the same bytes).
#include <cstdint>
#include <string>
#include <vector>

#include "kovpack/format.h"

namespace kovpack {

class SaltSequence {
 public:
  // A seed of 16 bytes from the system's random source; throws
  // std::runtime_error when it cannot be read.
  static SaltSequence Random();
  // Salts that follow from `seed` alone (any bytes; a user's text).
  explicit SaltSequence(std::string seed);
  ~SaltSequence();
  SaltSequence(SaltSequence&& other) noexcept = default;
  SaltSequence& operator=(SaltSequence&&) = delete;

  Salt Next();

 private:
  std::vector<uint8_t> seed_;
  uint64_t next_ = 0;
};

}  // namespace kovpack
