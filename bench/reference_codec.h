#pragma once
// What the in-process reference codecs share: each bench/reference_<library>.cpp
// packs files with its library at the level of the matching command-line tool
// and decodes them again in memory, the way bench_lz and bench_ppm time the
// module's decoders, and prints the same line per file:
//   name original-bytes packed-bytes encode-MB/s decode-MB/s
// (MB = 10^6 bytes of original data; decode is the best of --runs runs, from
// one packed buffer into one output buffer, with the format's own check).
//
//   bench_reference_<library> [--runs N] FILE...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

namespace bench {

struct ReferenceCodec {
  const char* usage;  // the program's name in its usage line
  // Packs `data`; false when the library fails.
  bool (*pack)(const std::vector<uint8_t>& data, std::vector<uint8_t>* packed);
  // Decodes `packed` into out[0..size); false unless exactly `size` bytes came out.
  bool (*unpack)(const std::vector<uint8_t>& packed, uint8_t* out, size_t size);
};

inline int RunReferenceCodec(const ReferenceCodec& codec, int argc, char** argv) {
  int runs = 5;
  std::vector<const char*> files;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [--runs N] FILE...\n", codec.usage);
    return 2;
  }
  int failures = 0;
  for (const char* name : files) {
    std::vector<uint8_t> data = ReadFile(name);
    std::vector<uint8_t> packed;
    Clock::time_point start = Clock::now();
    bool same = codec.pack(data, &packed);
    double encodeSeconds = Seconds(start);
    std::vector<uint8_t> decoded(data.size() + 1);
    double bestSeconds = 1e30;
    for (int run = 0; run < runs && same; run++) {
      start = Clock::now();
      same = codec.unpack(packed, decoded.data(), data.size());
      double seconds = Seconds(start);
      if (seconds < bestSeconds) bestSeconds = seconds;
      same = same && std::memcmp(decoded.data(), data.data(), data.size()) == 0;
    }
    if (!same) failures++;
    double megabytes = double(data.size()) / 1e6;
    std::printf("%s %zu %zu %.2f %.1f%s\n", name, data.size(), packed.size(), megabytes / encodeSeconds,
                megabytes / bestSeconds, same ? "" : " MISMATCH");
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace bench
