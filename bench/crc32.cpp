// CRC-32 throughput of the table path (slicing-by-8) and of the foldings with
// carry-less multiplication (16- and 32-byte registers), by call size, and of
// Crc32 itself (which picks one of them per call).
//
//   bench_crc32 [MB per measurement, default 256] [repetitions, default 5]
//
// The calls walk over a 256 KiB buffer, which stays in the processor's cache as
// a chunk of the stored copy does between its read and its write; one more row
// walks over 64 MiB, which does not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "support/crc32.h"
#include "support/crc32_folding.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class CrcPath { Tables, Folding, WideFolding, Dispatch };

uint32_t RunPath(CrcPath path, uint32_t crc, const uint8_t* data, size_t size) {
  switch (path) {
    case CrcPath::Tables:
      return Crc32WithTables(crc, data, size);
    case CrcPath::Folding:
      // The folding takes whole 16-byte blocks from 64 bytes on; the rest goes
      // through the tables as Crc32 does it.
      if (size >= kCrc32FoldMinimum) {
        size_t folded = size - size % kCrc32FoldBlock;
        return Crc32WithTables(Crc32WithCarrylessMultiply(crc, data, folded), data + folded, size - folded);
      }
      return Crc32WithTables(crc, data, size);
    case CrcPath::WideFolding:
      if (size >= kCrc32WideFoldMinimum) {
        size_t folded = size - size % kCrc32FoldBlock;
        return Crc32WithTables(Crc32WithWideCarrylessMultiply(crc, data, folded), data + folded, size - folded);
      }
      return RunPath(CrcPath::Folding, crc, data, size);
    case CrcPath::Dispatch:
      return Crc32(crc, data, size);
  }
  return crc;
}

// Best throughput in MB/s of `repetitions` runs over `total` bytes in calls of
// `callSize` bytes each, cycling through `buffer`.
double Measure(CrcPath path, const std::vector<uint8_t>& buffer, size_t callSize, size_t total, int repetitions,
               uint32_t& sink) {
  double best = 0;
  size_t calls = std::max<size_t>(1, total / callSize);
  size_t positions = buffer.size() / callSize;
  for (int rep = 0; rep < repetitions; rep++) {
    uint32_t crc = 0xFFFFFFFFu;
    Clock::time_point start = Clock::now();
    for (size_t i = 0; i < calls; i++) crc = RunPath(path, crc, buffer.data() + (i % positions) * callSize, callSize);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sink = sink * 31 + crc;
    best = std::max(best, double(calls * callSize) / 1e6 / seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
  if (megabytes == 0 || repetitions <= 0) {
    std::fprintf(stderr, "usage: bench_crc32 [MB per measurement] [repetitions]\n");
    return 2;
  }
  InitCrc32Table();
  bool folding = ProcessorHasCarrylessMultiply();
  bool wideFolding = ProcessorHasWideCarrylessMultiply();
  const size_t total = megabytes * 1000000;

  std::mt19937_64 generator(20240602);
  std::vector<uint8_t> cached(256 << 10), large(64 << 20);
  for (auto& b : cached) b = uint8_t(generator());
  for (auto& b : large) b = uint8_t(generator());

  // The paths must agree before their speed means anything.
  uint32_t tablesCrc = Crc32WithTables(0xFFFFFFFFu, large.data(), large.size());
  if (folding && RunPath(CrcPath::Folding, 0xFFFFFFFFu, large.data(), large.size()) != tablesCrc) {
    std::fprintf(stderr, "the folding and the table path disagree\n");
    return 1;
  }
  if (wideFolding && RunPath(CrcPath::WideFolding, 0xFFFFFFFFu, large.data(), large.size()) != tablesCrc) {
    std::fprintf(stderr, "the wide folding and the table path disagree\n");
    return 1;
  }

  std::printf("CRC-32 throughput, %zu MB per measurement, best of %d (MB = 10^6 bytes)\n", megabytes, repetitions);
  if (!folding) std::printf("this processor has no carry-less multiplication: folding not measured\n");
  else if (!wideFolding) std::printf("this processor or system has no 32-byte carry-less multiplication\n");
  std::printf("%-22s %14s %14s %14s %14s\n", "call size", "tables MB/s", "folding MB/s", "wide MB/s", "Crc32 MB/s");
  uint32_t sink = 0;
  struct Row {
    const char* name;
    const std::vector<uint8_t>* buffer;
    size_t callSize;
  };
  const Row rows[] = {{"16 B", &cached, 16},          {"64 B", &cached, 64},       {"128 B", &cached, 128},
                      {"256 B", &cached, 256},        {"1 KiB", &cached, 1024},    {"32 KiB", &cached, 32768},
                      {"64 KiB (stored copy)", &cached, 65536}, {"64 KiB from memory", &large, 65536}};
  for (const Row& row : rows) {
    double tables = Measure(CrcPath::Tables, *row.buffer, row.callSize, total, repetitions, sink);
    double dispatch = Measure(CrcPath::Dispatch, *row.buffer, row.callSize, total, repetitions, sink);
    std::printf("%-22s %14.0f", row.name, tables);
    if (folding) std::printf(" %14.0f", Measure(CrcPath::Folding, *row.buffer, row.callSize, total, repetitions, sink));
    else std::printf(" %14s", "-");
    if (wideFolding)
      std::printf(" %14.0f", Measure(CrcPath::WideFolding, *row.buffer, row.callSize, total, repetitions, sink));
    else std::printf(" %14s", "-");
    std::printf(" %14.0f\n", dispatch);
  }
  std::printf("(checksum of all runs: %08x)\n", unsigned(sink));
  return 0;
}
