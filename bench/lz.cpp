// Packs files with the LZ encoder at one level and decodes them again with the
// module's decoder, reporting sizes and speeds.
//
//   bench_lz [--level N] [--runs N] [--write-packed DIR] FILE...
//   bench_lz [--runs N] --decode-only PACKED ORIGINAL
//
// One line per file: name, original bytes, packed bytes, encode MB/s and the
// best decode MB/s of the runs (MB = 10^6 bytes of original data). Each file
// is one stream, as the files of a solid archive are. --decode-only: see
// module_decoder.h.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "kovpack/lz_encoder.h"
#include "module_decoder.h"

using namespace bench;

int main(int argc, char** argv) {
  int level = kovpack::LzEncoder::kBest;
  int runs = 5;
  std::string packedDir;
  std::vector<const char*> files;
  const char* decodeOnly[2] = {};
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--decode-only") == 0 && i + 2 < argc) {
      decodeOnly[0] = argv[++i];
      decodeOnly[1] = argv[++i];
    } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) level = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--write-packed") == 0 && i + 1 < argc) packedDir = argv[++i];
    else files.push_back(argv[i]);
  }
  if (decodeOnly[0] != nullptr) return DecodeOnly(decodeOnly[0], decodeOnly[1], runs);
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: bench_lz [--level N] [--runs N] [--write-packed DIR] FILE...\n"
                 "       bench_lz [--runs N] --decode-only PACKED ORIGINAL\n");
    return 2;
  }

  int failures = 0;
  for (const char* name : files) {
    std::vector<uint8_t> data = ReadFile(name);
    kovpack::LzEncoder encoder(level);
    Clock::time_point start = Clock::now();
    std::vector<uint8_t> packed = encoder.EncodeFile(data.data(), data.size(), false);
    double encodeSeconds = Seconds(start);
    if (!packedDir.empty()) WritePacked(packedDir, name, ".lz", packed);

    DecodeTiming timing = TimeModuleDecoder(packed, data, runs);
    bool same = timing.same;
    double bestSeconds = timing.bestSeconds;
    if (!same) failures++;
    double megabytes = double(data.size()) / 1e6;
    std::printf("%s %zu %zu %.2f %.1f%s\n", name, data.size(), packed.size(), megabytes / encodeSeconds,
                megabytes / bestSeconds, same ? "" : " MISMATCH");
  }
  return failures == 0 ? 0 : 1;
}
