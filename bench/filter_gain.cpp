// What the filters gain: packs each file with the LZ encoder with and without
// the filters the planner chooses, decodes both with the module's decoder, and
// reports sizes, the filters used and the decode speeds.
//
//   bench_filter_gain [--level N] [--runs N] [--ranges] FILE...
//
// With --ranges only the parts of each file that the planner looks at (code
// sections, samples, pixels) are packed, each as a stream of its own.
//
// One line per file and a total: original bytes, packed bytes without and with
// filters, the gain, and the best decode MB/s of the runs without and with
// filters (MB = 10^6 bytes of original data, processor time). Each file is one
// stream.
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kovpack/filtered_lz_encoder.h"
#include "unpack/decompressor.h"
#include "unpack/memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Best decode time of `runs`, or a negative value when the output differs.
double DecodeSeconds(const Bytes& packed, const Bytes& original, int runs) {
  double best = 1e30;
  Bytes out(original.size() + 1);
  for (int run = 0; run < runs; run++) {
    MemoryStream io;
    Decompressor decoder(&io);
    decoder.InitDecompressor();
    io.SetInput(packed.data(), packed.size());
    io.SetOutput(out.data(), out.size());
    decoder.unpackedSize = original.size();
    std::clock_t start = std::clock();  // processor time: the machine may be shared
    decoder.DecodeFile(29, false);
    double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    if (io.unpackedBytesWritten != original.size() || std::memcmp(out.data(), original.data(), original.size()) != 0)
      return -1;
    if (seconds < best) best = seconds;
  }
  return best;
}

const char* TypeName(kovpack::FilterType type) {
  static const char* const kNames[] = {"E8", "E8E9", "DELTA", "RGB", "AUDIO", "WORD_DELTA", "X64"};
  return kNames[int(type)];
}

}  // namespace

int main(int argc, char** argv) {
  int level = kovpack::LzEncoder::kBest;
  int runs = 3;
  bool rangesOnly = false;
  std::vector<const char*> files;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--ranges") == 0) rangesOnly = true;
    else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) level = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_filter_gain [--level N] [--runs N] [--ranges] FILE...\n");
    return 2;
  }

  std::printf("%-28s %10s %10s %10s %7s %9s %9s  %s\n", "file", "bytes", "plain", "filtered", "gain%", "MB/s", "MB/s+f",
              "filters");
  uint64_t total = 0, totalPlain = 0, totalFiltered = 0;
  double secondsPlain = 0, secondsFiltered = 0;
  int failures = 0;
  struct Input {
    std::string label;
    Bytes data;
    std::vector<kovpack::FilterRange> ranges;  // where the planner looks
  };
  std::vector<Input> inputs;
  for (const char* name : files) {
    Bytes data = ReadFile(name);
    const char* base = std::strrchr(name, '/');
    std::string label = base ? base + 1 : name;
    std::vector<kovpack::FilterRange> ranges = kovpack::FindFilterRanges(data.data(), data.size());
    if (!rangesOnly) {
      inputs.push_back({label, std::move(data), ranges});
      continue;
    }
    for (kovpack::FilterRange range : ranges) {
      Bytes part(data.begin() + std::ptrdiff_t(range.start), data.begin() + std::ptrdiff_t(range.start + range.length));
      std::string partLabel = label + "@" + std::to_string(range.start);
      for (kovpack::FilterCandidate& c : range.alternatives) c.start = 0;
      range.start = 0;
      inputs.push_back({partLabel, std::move(part), {range}});
    }
  }
  for (const Input& input : inputs) {
    const char* name = input.label.c_str();
    const Bytes& data = input.data;
    kovpack::FilteredLzEncoder plainEncoder(level, false), filteredEncoder(level, true);
    Bytes plain = plainEncoder.EncodeFile(data, false);
    Bytes filtered =
        filteredEncoder.EncodeFileWith(data, false, kovpack::ChooseFilters(data.data(), input.ranges, level));
    double plainSeconds = DecodeSeconds(plain, data, runs);
    double filteredSeconds = DecodeSeconds(filtered, data, runs);
    if (plainSeconds < 0 || filteredSeconds < 0) {
      std::printf("%s: DECODED DATA DIFFERS\n", name);
      failures++;
      continue;
    }
    std::string used;
    for (const kovpack::FilterCandidate& c : filteredEncoder.lastFilters())
      used += std::string(used.empty() ? "" : ",") + TypeName(c.type);
    std::printf("%-28s %10zu %10zu %10zu %7.2f %9.1f %9.1f  %s\n", name, data.size(), plain.size(),
                filtered.size(), 100.0 * (double(plain.size()) - double(filtered.size())) / double(plain.size()),
                double(data.size()) / 1e6 / plainSeconds, double(data.size()) / 1e6 / filteredSeconds, used.c_str());
    total += data.size();
    totalPlain += plain.size();
    totalFiltered += filtered.size();
    secondsPlain += plainSeconds;
    secondsFiltered += filteredSeconds;
  }
  if (total > 0)
    std::printf("%-28s %10llu %10llu %10llu %7.2f %9.1f %9.1f\n", "TOTAL", (unsigned long long)total,
                (unsigned long long)totalPlain, (unsigned long long)totalFiltered,
                100.0 * (double(totalPlain) - double(totalFiltered)) / double(totalPlain), double(total) / 1e6 / secondsPlain,
                double(total) / 1e6 / secondsFiltered);
  return failures == 0 ? 0 : 1;
}
