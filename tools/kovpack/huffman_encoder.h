#pragma once
// Code lengths and canonical codes for the packer's Huffman tables.
#include <cstdint>
#include <vector>

namespace kovpack {

// Optimal code lengths of at most maxLength bits for the given frequencies
// (package-merge). Unused symbols get 0; a single used symbol gets length 1.
std::vector<uint8_t> BuildCodeLengths(const std::vector<uint32_t>& frequencies, int maxLength);

// Canonical codes: shorter codes first, and within one length in symbol order.
std::vector<uint32_t> BuildCanonicalCodes(const std::vector<uint8_t>& lengths);

}  // namespace kovpack
