// Packs files as PPM blocks and decodes them again with the module's
// Decompressor, reporting sizes and speeds.
//
//   bench_ppm [--order N] [--mem MiB] [--match N] [--run N] [--runs N] [--write-packed DIR] FILE...
//   bench_ppm [--runs N] --decode-only PACKED ORIGINAL
//   bench_ppm --count-only PACKED SIZE
//
// One line per file: name, original bytes, packed bytes, encode MB/s and the
// best decode MB/s of the runs in wall time (MB = 10^6 bytes of original data),
// then the decode MB/s per second of processor time (steadier on a busy
// machine), the model's restarts when its memory ran out, and the matches
// coded. Each file is one stream. --decode-only and --count-only (for the
// decoder's peak memory): see module_decoder.h.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"
#include "kovpack/ppm_encoder.h"
#include "module_decoder.h"

namespace {

using namespace bench;

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  kovpack::PpmFileOptions options;
  int runs = 3;
  std::string packedDir;
  std::vector<const char*> files;
  const char* decodeOnly[2] = {};
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--count-only") == 0 && i + 2 < argc) {
      return CountOnly(argv[i + 1], std::strtoull(argv[i + 2], nullptr, 10));
    } else if (std::strcmp(argv[i], "--decode-only") == 0 && i + 2 < argc) {
      decodeOnly[0] = argv[++i];
      decodeOnly[1] = argv[++i];
    } else if (std::strcmp(argv[i], "--order") == 0 && i + 1 < argc) options.settings.order = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--mem") == 0 && i + 1 < argc) options.settings.memoryMegabytes = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--match") == 0 && i + 1 < argc) options.minMatchLength = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--run") == 0 && i + 1 < argc) options.minRunLength = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--write-packed") == 0 && i + 1 < argc) packedDir = argv[++i];
    else files.push_back(argv[i]);
  }
  if (decodeOnly[0] != nullptr) return DecodeOnly(decodeOnly[0], decodeOnly[1], runs);
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: bench_ppm [--order N] [--mem MiB] [--match N] [--run N] [--runs N] [--write-packed DIR] FILE...\n"
                 "       bench_ppm [--runs N] --decode-only PACKED ORIGINAL\n"
                 "       bench_ppm --count-only PACKED SIZE\n");
    return 2;
  }

  int failures = 0;
  for (const char* name : files) {
    std::vector<uint8_t> data = ReadFile(name);
    kovpack::PpmFilePacker packer(options);
    std::vector<uint8_t> packed;
    Clock::time_point start = Clock::now();
    bool same = packer.PackFile(data.data(), data.size(), false, &packed);
    double encodeSeconds = Seconds(start);
    if (!packedDir.empty()) WritePacked(packedDir, name, ".ppm", packed);

    std::vector<uint8_t> decoded(data.size() + 1);
    MemoryStream io;
    Decompressor decoder(&io);
    decoder.InitDecompressor();
    double bestSeconds = 1e30;
    double bestCpuSeconds = 1e30;
    for (int run = 0; run < runs && same; run++) {
      io.SetInput(packed.data(), packed.size());
      io.SetOutput(decoded.data(), decoded.size());
      io.unpackedCrc = 0xFFFFFFFF;
      io.unpackedBytesWritten = 0;
      decoder.unpackedSize = data.size();
      start = Clock::now();
      double cpuStart = CpuSeconds();
      decoder.DecodeFile(29, false);
      bestCpuSeconds = std::min(bestCpuSeconds, CpuSeconds() - cpuStart);
      bestSeconds = std::min(bestSeconds, Seconds(start));
      same = io.unpackedBytesWritten == data.size() && std::memcmp(decoded.data(), data.data(), data.size()) == 0;
    }
    if (!same) failures++;
    double megabytes = double(data.size()) / 1e6;
    std::printf("%s %zu %zu %.2f %.1f %.1f %u %llu%s\n", name, data.size(), packed.size(), megabytes / encodeSeconds,
                megabytes / bestSeconds, megabytes / bestCpuSeconds, packer.encoder().MemoryRestarts(),
                static_cast<unsigned long long>(packer.matchCount()), same ? "" : " MISMATCH");
  }
  return failures == 0 ? 0 : 1;
}
