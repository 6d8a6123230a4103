#pragma once
// Timing the module's Decompressor in memory, shared by bench_lz and bench_ppm:
// one packed buffer decoded into one output buffer, with the CRC-32 that the
// module computes as it writes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"
#include "unpack/decompressor.h"
#include "unpack/memory_stream.h"

namespace bench {

struct DecodeTiming {
  double bestSeconds = 1e30;
  double bestCpuSeconds = 1e30;  // processor time: steadier on a busy machine
  bool same = true;  // every run gave exactly `original`
};

// Decodes `packed` (one file's stream) `runs` times with one Decompressor.
inline DecodeTiming TimeModuleDecoder(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& original,
                                      int runs) {
  DecodeTiming timing;
  std::vector<uint8_t> decoded(original.size() + 1);
  MemoryStream io;
  Decompressor decoder(&io);
  decoder.InitDecompressor();
  for (int run = 0; run < runs && timing.same; run++) {
    io.SetInput(packed.data(), packed.size());
    io.SetOutput(decoded.data(), decoded.size());
    io.unpackedCrc = 0xFFFFFFFF;
    io.unpackedBytesWritten = 0;
    decoder.unpackedSize = original.size();
    Clock::time_point start = Clock::now();
    std::clock_t cpuStart = std::clock();
    decoder.DecodeFile(29, false);
    double seconds = Seconds(start);
    double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (seconds < timing.bestSeconds) timing.bestSeconds = seconds;
    if (cpuSeconds < timing.bestCpuSeconds) timing.bestCpuSeconds = cpuSeconds;
    timing.same = io.unpackedBytesWritten == original.size() &&
                  std::memcmp(decoded.data(), original.data(), original.size()) == 0;
  }
  return timing;
}

// --decode-only PACKED ORIGINAL: decodes a stream written by --write-packed
// and prints "name original-bytes packed-bytes - decode-MB/s cpu-MB/s" (no
// packing, so that the Windows build can be timed under Wine on streams packed
// natively, and a process's peak memory is the decoder's). The last figure is
// per second of processor time, as the C library's clock counts it (on
// Windows that clock counts wall time).
inline int DecodeOnly(const char* packedName, const char* originalName, int runs) {
  std::vector<uint8_t> packed = ReadFile(packedName);
  std::vector<uint8_t> original = ReadFile(originalName);
  DecodeTiming timing = TimeModuleDecoder(packed, original, runs);
  double megabytes = double(original.size()) / 1e6;
  std::printf("%s %zu %zu - %.1f %.1f%s\n", originalName, original.size(), packed.size(),
              megabytes / timing.bestSeconds, megabytes / timing.bestCpuSeconds, timing.same ? "" : " MISMATCH");
  return timing.same ? 0 : 1;
}

// --count-only PACKED SIZE: decodes a stream written by --write-packed keeping
// nothing (the output is only counted) and prints "name bytes-out", so that the
// process's peak memory is the decoder's working memory (window, model,
// buffers) and the process's own.
inline int CountOnly(const char* packedName, uint64_t size) {
  std::vector<uint8_t> packed = ReadFile(packedName);
  MemoryStream io;
  Decompressor decoder(&io);
  decoder.InitDecompressor();
  io.SetInput(packed.data(), packed.size());
  io.SetOutput(nullptr, 0);  // count and check, write nothing
  io.unpackedBytesWritten = 0;
  decoder.unpackedSize = size;
  decoder.DecodeFile(29, false);
  std::printf("%s %llu\n", packedName, static_cast<unsigned long long>(io.unpackedBytesWritten));
  return io.unpackedBytesWritten == size ? 0 : 1;
}

}  // namespace bench
