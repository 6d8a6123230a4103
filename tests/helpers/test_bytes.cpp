/*
 * Builds test byte strings from hex text or from seeded Mersenne twister draws; the seeded
 * overload builds a generator and hands off to the generator overload.
 */
#include "helpers/test_bytes.h"

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  return RandomBytes(random, size);
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t size) {
  std::vector<uint8_t> bytes(size);
  // Each draw gives 32 bits, and only its low byte is kept.
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}
