#pragma once
// Method 2.9 with its two coders: the LZ coder (with the filters that pay,
// filtered_lz_encoder.h) and the PPM context model. Each file (each solid
// stream, see below) is coded by whichever gives the smaller output, or by the
// one the user forces. Text and structured data usually favour PPM, machine
// code and already dense data LZ.
//
// In a solid stream the coder is chosen with the stream's first file and kept:
// switching between files needs the LZ coder to follow the decoder's state
// across the PPM files (its history, and that it must send new tables).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kovpack/encoder.h"
#include "kovpack/filtered_lz_encoder.h"
#include "kovpack/lz_encoder.h"
#include "kovpack/ppm_encoder.h"

namespace kovpack {

enum class CoderChoice { Smaller, Lz, Ppm };

// PPM settings for archives: order 16 in 32 MiB (the module's memory while it
// decodes), matches from 192 bytes and runs from 64. On the benchmark corpus's
// text these beat orders 8, 12 and 24 and twice or four times the memory (the
// restarts when memory runs out suit a stream of many different files), and
// half the memory costs 2% more (bench/compression.sh).
PpmFileOptions DefaultPpmOptions();

class MixedEncoder : public Encoder {
 public:
  explicit MixedEncoder(CoderChoice choice, int lzLevel = LzEncoder::kBest,
                        const PpmFileOptions& ppm = DefaultPpmOptions());
  ~MixedEncoder() override;

  std::vector<uint8_t> EncodeFile(std::span<const uint8_t> data, bool continueSolid) override;
  uint8_t Method() const override { return method_; }

  // Files coded so far by each coder.
  uint64_t lzFiles() const { return lzFiles_; }
  uint64_t ppmFiles() const { return ppmFiles_; }

 private:
  enum class Coder { None, Lz, Ppm };
  std::vector<uint8_t> EncodeWith(Coder coder, std::span<const uint8_t> data, bool continueSolid);

  CoderChoice choice_;
  int lzLevel_;
  PpmFileOptions ppmOptions_;
  uint8_t method_;
  std::unique_ptr<FilteredLzEncoder> lz_;  // LZ with the filters that pay
  std::unique_ptr<PpmFilePacker> ppm_;
  Coder stream_ = Coder::None;  // the coder of the current solid stream
  uint64_t lzFiles_ = 0;
  uint64_t ppmFiles_ = 0;
};

}  // namespace kovpack
