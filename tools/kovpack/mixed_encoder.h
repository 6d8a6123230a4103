#pragma once
// Method 2.9 with its two coders: the LZ coder (with the filters that pay,
// filtered_lz_encoder.h) and the PPM context model. Each file is coded by
// whichever gives the smaller output, or by the one the user forces. Text and
// structured data usually favour PPM, machine code and already dense data LZ.
//
// Within a solid stream the coders take turns: a file coded by one still joins
// the other's history, the LZ coder sends new tables after PPM files, and a PPM
// file that follows an LZ file starts with the LZ block end that leads the
// decoder to its block header. There the choice is made on the file coded on
// its own by spare coders (its first MiB), since coding it twice in the stream
// would leave one coder out of step with the decoder.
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

  // Files coded so far by each coder, and the LZ side (its filters).
  uint64_t lzFiles() const { return lzFiles_; }
  uint64_t ppmFiles() const { return ppmFiles_; }
  const FilteredLzEncoder& lz() const { return *lz_; }

 private:
  enum class Coder { Lz, Ppm };
  std::vector<uint8_t> StartStream(std::span<const uint8_t> data, Coder* coder);
  std::vector<uint8_t> ContinueStream(std::span<const uint8_t> data, Coder* coder);
  Coder ChooseOnItsOwn(std::span<const uint8_t> data);

  CoderChoice choice_;
  int lzLevel_;
  PpmFileOptions ppmOptions_;
  uint8_t method_;
  std::unique_ptr<FilteredLzEncoder> lz_;
  std::unique_ptr<PpmFilePacker> ppm_;
  std::unique_ptr<FilteredLzEncoder> spareLz_;  // for the choice within a solid stream
  std::unique_ptr<PpmFilePacker> sparePpm_;
  Coder previous_ = Coder::Lz;  // the coder of the stream's previous file
  uint64_t lzFiles_ = 0;
  uint64_t ppmFiles_ = 0;
};

}  // namespace kovpack
