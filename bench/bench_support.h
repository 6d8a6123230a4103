#pragma once
// What the benchmark programs share: a clock, whole files in and out.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

inline std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` as DIR/<base name of `name`><extension>, for looking at what was packed.
inline void WritePacked(const std::string& dir, const char* name, const char* extension,
                        const std::vector<uint8_t>& bytes) {
  const char* base = std::strrchr(name, '/');
  std::string out = dir + "/" + (base ? base + 1 : name) + extension;
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace bench
