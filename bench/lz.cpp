// Packs files with the LZ encoder at one level and decodes them again with the
// module's decoder, reporting sizes and speeds.
//
//   bench_lz [--level N] [--runs N] [--write-packed DIR] FILE...
//
// One line per file: name, original bytes, packed bytes, encode MB/s and the
// best decode MB/s of the runs (MB = 10^6 bytes of original data). Each file
// is one stream, as the files of a solid archive are.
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
#include "unpack/decompressor.h"
#include "unpack/memory_stream.h"

using namespace bench;

int main(int argc, char** argv) {
  int level = kovpack::LzEncoder::kBest;
  int runs = 5;
  std::string packedDir;
  std::vector<const char*> files;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) level = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--write-packed") == 0 && i + 1 < argc) packedDir = argv[++i];
    else files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_lz [--level N] [--runs N] [--write-packed DIR] FILE...\n");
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

    std::vector<uint8_t> decoded(data.size() + 1);
    MemoryStream io;
    Decompressor decoder(&io);
    decoder.InitDecompressor();
    double bestSeconds = 1e30;
    bool same = true;
    for (int run = 0; run < runs; run++) {
      io.SetInput(packed.data(), packed.size());
      io.SetOutput(decoded.data(), decoded.size());
      io.unpackedCrc = 0xFFFFFFFF;
      io.unpackedBytesWritten = 0;
      decoder.unpackedSize = data.size();
      start = Clock::now();
      decoder.DecodeFile(29, false);
      double seconds = Seconds(start);
      if (seconds < bestSeconds) bestSeconds = seconds;
      same = same && io.unpackedBytesWritten == data.size() && std::memcmp(decoded.data(), data.data(), data.size()) == 0;
    }
    if (!same) failures++;
    double megabytes = double(data.size()) / 1e6;
    std::printf("%s %zu %zu %.2f %.1f%s\n", name, data.size(), packed.size(), megabytes / encodeSeconds,
                megabytes / bestSeconds, same ? "" : " MISMATCH");
  }
  return failures == 0 ? 0 : 1;
}
