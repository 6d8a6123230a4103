#include "kovpack/mixed_encoder.h"

#include <algorithm>
#include <stdexcept>

#include "kovpack/format.h"

namespace kovpack {

PpmFileOptions DefaultPpmOptions() {
  PpmFileOptions options;
  options.settings = {16, 32};
  options.minMatchLength = 192;
  options.minRunLength = 64;
  return options;
}

MixedEncoder::MixedEncoder(CoderChoice choice, int lzLevel, const PpmFileOptions& ppm)
    : choice_(choice),
      lzLevel_(std::clamp(lzLevel, LzEncoder::kFastest, LzEncoder::kBest)),
      ppmOptions_(ppm),
      // The method byte names a level; PPM counts as the best.
      method_(uint8_t(METHOD_STORED + (choice == CoderChoice::Lz ? lzLevel_ : LzEncoder::kBest))),
      lz_(std::make_unique<FilteredLzEncoder>(lzLevel_)),
      ppm_(std::make_unique<PpmFilePacker>(ppm)) {}

MixedEncoder::~MixedEncoder() = default;

// Codes the file with one coder; an empty result means the PPM model could not
// code it (a symbol's scale outgrew the coder's range, which is very rare).
std::vector<uint8_t> MixedEncoder::EncodeWith(Coder coder, std::span<const uint8_t> data, bool continueSolid) {
  if (coder == Coder::Lz) return lz_->EncodeFile(data, continueSolid);
  std::vector<uint8_t> out;
  if (ppm_->PackFile(data.data(), data.size(), continueSolid, &out)) return out;
  ppm_ = std::make_unique<PpmFilePacker>(ppmOptions_);  // its model no longer follows a decoder
  return {};
}

std::vector<uint8_t> MixedEncoder::EncodeFile(std::span<const uint8_t> data, bool continueSolid) {
  if (!continueSolid) stream_ = Coder::None;
  if (stream_ != Coder::None) {
    std::vector<uint8_t> out = EncodeWith(stream_, data, true);
    if (stream_ == Coder::Ppm && out.empty()) {
      throw std::runtime_error("the PPM model could not code a file of the solid stream; pack it with LZ");
    }
    (stream_ == Coder::Lz ? lzFiles_ : ppmFiles_)++;
    return out;
  }

  // The first file of a stream (or a file of its own): the coder is chosen here.
  std::vector<uint8_t> ppmOut;
  if (choice_ != CoderChoice::Lz) ppmOut = EncodeWith(Coder::Ppm, data, false);
  bool ppmFailed = ppmOut.empty();
  if (choice_ == CoderChoice::Ppm && !ppmFailed) {
    stream_ = Coder::Ppm;
  } else {
    std::vector<uint8_t> lzOut = EncodeWith(Coder::Lz, data, false);
    if (choice_ == CoderChoice::Smaller && !ppmFailed && ppmOut.size() < lzOut.size()) {
      stream_ = Coder::Ppm;
    } else {
      stream_ = Coder::Lz;
      ppmOut = std::move(lzOut);
    }
  }
  (stream_ == Coder::Lz ? lzFiles_ : ppmFiles_)++;
  return ppmOut;
}

}  // namespace kovpack
