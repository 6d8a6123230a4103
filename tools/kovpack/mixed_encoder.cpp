#include "kovpack/mixed_encoder.h"

#include <algorithm>

#include "kovpack/format.h"

namespace kovpack {

namespace {

// The choice within a solid stream looks at most at this much of a file.
constexpr size_t kChoiceSample = 1u << 20;

}  // namespace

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

std::vector<uint8_t> MixedEncoder::EncodeFile(std::span<const uint8_t> data, bool continueSolid) {
  Coder coder;
  std::vector<uint8_t> out = continueSolid ? ContinueStream(data, &coder) : StartStream(data, &coder);
  (coder == Coder::Lz ? lzFiles_ : ppmFiles_)++;
  previous_ = coder;
  return out;
}

// The first file of a stream: both coders start afresh, so coding the file with
// each is the real thing; the other coder then only takes note of the file.
std::vector<uint8_t> MixedEncoder::StartStream(std::span<const uint8_t> data, Coder* coder) {
  std::vector<uint8_t> ppmOut;
  bool ppmDone = choice_ != CoderChoice::Lz && ppm_->PackFile(data.data(), data.size(), false, &ppmOut);
  if (ppmDone && choice_ == CoderChoice::Ppm) {
    lz_->SkipFile(data, false);
    *coder = Coder::Ppm;
    return ppmOut;
  }
  std::vector<uint8_t> lzOut = lz_->EncodeFile(data, false);
  if (ppmDone && ppmOut.size() < lzOut.size()) {
    lz_->SkipFile(data, false);
    *coder = Coder::Ppm;
    return ppmOut;
  }
  ppm_->SkipFile(false);
  *coder = Coder::Lz;
  return lzOut;
}

std::vector<uint8_t> MixedEncoder::ContinueStream(std::span<const uint8_t> data, Coder* coder) {
  *coder = choice_ == CoderChoice::Lz    ? Coder::Lz
           : choice_ == CoderChoice::Ppm ? Coder::Ppm
                                         : ChooseOnItsOwn(data);
  if (*coder == Coder::Ppm) {
    std::vector<uint8_t> ppmOut;
    if (ppm_->PackFile(data.data(), data.size(), true, &ppmOut)) {
      std::vector<uint8_t> out;
      // The decoder goes on with the LZ tables: lead it to the PPM block header.
      if (previous_ == Coder::Lz && lz_->DecoderKeepsTables()) out = lz_->EndTablesMarker();
      out.insert(out.end(), ppmOut.begin(), ppmOut.end());
      lz_->SkipFile(data, true);
      return out;
    }
    *coder = Coder::Lz;  // the model could not code it (very rare)
  }
  ppm_->SkipFile(true);
  return lz_->EncodeFile(data, true);
}

MixedEncoder::Coder MixedEncoder::ChooseOnItsOwn(std::span<const uint8_t> data) {
  if (!spareLz_) spareLz_ = std::make_unique<FilteredLzEncoder>(lzLevel_);
  if (!sparePpm_) sparePpm_ = std::make_unique<PpmFilePacker>(ppmOptions_);
  std::span<const uint8_t> sample = data.first(std::min(data.size(), kChoiceSample));
  std::vector<uint8_t> ppmOut;
  if (!sparePpm_->PackFile(sample.data(), sample.size(), false, &ppmOut)) return Coder::Lz;
  return ppmOut.size() < spareLz_->EncodeFile(sample, false).size() ? Coder::Ppm : Coder::Lz;
}

}  // namespace kovpack
