// Packs files as PPM blocks and decodes them again with the module's model,
// reporting sizes, speeds and how often the model ran out of memory.
//
//   bench_ppm [--order N] [--mem MiB] [--match N] [--run N] [--runs N] [--write-packed DIR] FILE...
//
// One line per file: name, original bytes, packed bytes, encode MB/s, the best
// decode MB/s of the runs (MB = 10^6 bytes of original data) and the model's
// memory restarts while encoding. Speeds are per second of the process's CPU
// time, so that other load on the machine does not distort them.
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kovpack/ppm_encoder.h"
#include "unpack/bit_reader.h"
#include "unpack/ppm_model.h"

namespace {

// Process CPU time in seconds.
double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

std::vector<uint8_t> ReadFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stream of PPM blocks decoded from memory with the bit reader's refill rule.
struct MemoryBlockDecoder {
  BitReader reader;
  const std::vector<uint8_t>* packed = nullptr;
  size_t readPos = 0;
  int32_t inputEnd = 0;
  PpmModel model;

  static bool Refill(void* self) {
    auto* d = static_cast<MemoryBlockDecoder*>(self);
    int32_t kept = d->inputEnd - d->reader.bytePos;
    if (kept < 0) return false;
    if (d->reader.bytePos > 16384) {
      std::memmove(d->reader.Buffer(), d->reader.Buffer() + d->reader.bytePos, kept);
      d->reader.bytePos = 0;
      d->inputEnd = kept;
    } else {
      kept = d->inputEnd;
    }
    size_t n = std::min(size_t(BitReader::kBufferSize - kept) & ~size_t(15), d->packed->size() - d->readPos);
    std::memcpy(d->reader.Buffer() + kept, d->packed->data() + d->readPos, n);
    d->readPos += n;
    d->inputEnd += static_cast<int32_t>(n);
    return true;
  }

  // Decodes one file of literals, escape-byte literals and matches.
  bool Decode(const std::vector<uint8_t>& input, std::vector<uint8_t>* out) {
    reader.Allocate();
    model.AttachInput(&reader, &Refill, this);
    packed = &input;
    readPos = 0;
    inputEnd = 0;
    reader.Reset();
    Refill(this);
    int escape = kovpack::kPpmInitialEscape;
    if (!model.StartPpmBlock(&escape)) return false;
    out->clear();
    for (;;) {
      if (reader.bytePos > inputEnd - 30 && !Refill(this)) return false;
      int c = model.DecodePpmByte();
      if (c < 0) return false;
      if (c == escape) {
        int code = model.DecodePpmByte();
        if (code == kovpack::kPpmCodeEndOfFile) return true;
        uint32_t length = 0;
        uint32_t distance = 0;
        if (code == kovpack::kPpmCodeMatch) {
          for (int i = 0; i < 3; i++) distance = (distance << 8) | uint32_t(model.DecodePpmByte());
          length = model.DecodePpmByte() + 32u;
          distance += 2;
        } else if (code == kovpack::kPpmCodeRun) {
          length = model.DecodePpmByte() + 4u;
          distance = 1;
        } else if (code != kovpack::kPpmCodeEscapeLiteral) {
          return false;
        }
        if (length != 0) {
          if (distance > out->size()) return false;
          for (uint32_t i = 0; i < length; i++) out->push_back((*out)[out->size() - distance]);
          continue;
        }
      }
      out->push_back(static_cast<uint8_t>(c));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  kovpack::PpmFileOptions options;
  int runs = 3;
  std::string packedDir;
  std::vector<const char*> files;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--order") == 0 && i + 1 < argc) options.settings.order = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--mem") == 0 && i + 1 < argc) options.settings.memoryMegabytes = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--match") == 0 && i + 1 < argc) options.minMatchLength = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--run") == 0 && i + 1 < argc) options.minRunLength = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--write-packed") == 0 && i + 1 < argc) packedDir = argv[++i];
    else files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_ppm [--order N] [--mem MiB] [--match N] [--run N] [--runs N] [--write-packed DIR] FILE...\n");
    return 2;
  }

  int failures = 0;
  for (const char* name : files) {
    std::vector<uint8_t> data = ReadFile(name);
    kovpack::PpmFilePacker packer(options);
    std::vector<uint8_t> packed;
    double start = CpuSeconds();
    bool packedOk = packer.PackFile(data.data(), data.size(), false, &packed);
    double encodeSeconds = CpuSeconds() - start;
    if (!packedDir.empty()) {
      const char* base = std::strrchr(name, '/');
      std::string out = packedDir + "/" + (base ? base + 1 : name) + ".ppm";
      std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    }

    MemoryBlockDecoder decoder;
    std::vector<uint8_t> decoded;
    double bestSeconds = 1e30;
    bool same = packedOk;
    for (int run = 0; run < runs && same; run++) {
      start = CpuSeconds();
      bool ok = decoder.Decode(packed, &decoded);
      double seconds = CpuSeconds() - start;
      if (seconds < bestSeconds) bestSeconds = seconds;
      same = ok && decoded == data;
    }
    std::printf("%s %zu %zu encode %.2f MB/s decode %.2f MB/s restarts %u matches %llu%s\n", name, data.size(),
                packed.size(), data.size() / 1e6 / encodeSeconds, data.size() / 1e6 / bestSeconds,
                packer.encoder().MemoryRestarts(), static_cast<unsigned long long>(packer.matchCount()),
                same ? "" : " MISMATCH");
    if (!same) failures++;
  }
  return failures == 0 ? 0 : 1;
}
