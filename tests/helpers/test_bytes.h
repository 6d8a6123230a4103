#pragma once
// Byte strings for tests: from hex text, and reproducible "random" bytes (the
// same for the same seed on every run and machine).
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// "00ff10" -> {0x00, 0xFF, 0x10}; a trailing odd digit is ignored.
std::vector<uint8_t> Hex(const std::string& text);

// `size` bytes from a Mersenne twister seeded with `seed`, one byte per draw.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);
// The same from a generator the caller keeps drawing from.
std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t size);
