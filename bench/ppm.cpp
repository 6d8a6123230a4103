// Packs files as PPM blocks and decodes them again with the module's
// Decompressor, reporting sizes and speeds.
//
//   bench_ppm [--order N] [--mem MiB] [--match N] [--run N] [--runs N] [--write-packed DIR] FILE...
//   bench_ppm --decode-only PACKED SIZE
//
// One line per file: name, original bytes, packed bytes, encode MB/s and the
// best decode MB/s of the runs in wall time (MB = 10^6 bytes of original data),
// then the decode MB/s per second of CPU time (steadier on a busy machine), the
// model's restarts when its memory ran out, and the matches coded. Each file is
// one stream.
//
// --decode-only decodes a packed file written by --write-packed (SIZE bytes of
// output, checked only by count) and prints the process's peak resident memory
// in KiB: the decoder's working memory (window, model, buffers) plus the
// process's own.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "kovpack/ppm_encoder.h"
#include "unpack/decompressor.h"
#include "unpack/memory_stream.h"

namespace {

using namespace bench;

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

long PeakKibibytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int DecodeOnly(const char* name, uint64_t size) {
  std::vector<uint8_t> packed = ReadFile(name);
  MemoryStream io;
  Decompressor decoder(&io);
  decoder.InitDecompressor();
  io.SetInput(packed.data(), packed.size());
  io.SetOutput(nullptr, 0);  // count and check, write nothing
  io.unpackedBytesWritten = 0;
  decoder.unpackedSize = size;
  decoder.DecodeFile(29, false);
  std::printf("%s %llu %ld\n", name, static_cast<unsigned long long>(io.unpackedBytesWritten), PeakKibibytes());
  return io.unpackedBytesWritten == size ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  kovpack::PpmFileOptions options;
  int runs = 3;
  std::string packedDir;
  std::vector<const char*> files;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--decode-only") == 0 && i + 2 < argc) return DecodeOnly(argv[i + 1], std::strtoull(argv[i + 2], nullptr, 10));
    if (std::strcmp(argv[i], "--order") == 0 && i + 1 < argc) options.settings.order = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--mem") == 0 && i + 1 < argc) options.settings.memoryMegabytes = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--match") == 0 && i + 1 < argc) options.minMatchLength = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--run") == 0 && i + 1 < argc) options.minRunLength = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--write-packed") == 0 && i + 1 < argc) packedDir = argv[++i];
    else files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: bench_ppm [--order N] [--mem MiB] [--match N] [--run N] [--runs N] [--write-packed DIR] FILE...\n"
                 "       bench_ppm --decode-only PACKED SIZE\n");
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
