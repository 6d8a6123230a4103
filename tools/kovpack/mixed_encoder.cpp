#include "kovpack/mixed_encoder.h"

#include <algorithm>

#include "kovpack/format.h"
#include "kovpack/task_pool.h"

namespace kovpack {

namespace {

// A byte the installer is smaller by saves its download 1 us at 1 MB/s (a slow
// line, where size matters most); every byte PPM decodes instead of LZ costs
// the installation time. With the model below PPM decodes at about 22 MB/s of
// processor time natively and 19 MB/s in the Windows build under wine64, LZ at
// about 250 (bench/compression.sh, bench_ppm): some 41 ns more per byte
// natively, 49 ns under wine64. PPM pays for itself natively where it saves one
// byte in 24, under wine64 one in 20; the rule asks one byte in 16, stricter
// than both, as these speeds spread by a third between runs and slower
// processors than the one measured pay more per byte.
constexpr size_t kFileBytesPerPpmSavedByte = 16;

}  // namespace

bool PreferPpm(CoderChoice choice, size_t size, size_t lzBytes, size_t ppmBytes, size_t restartAllowance) {
  if (choice == CoderChoice::Smaller && restartAllowance != 0) return ppmBytes <= lzBytes + restartAllowance;
  if (ppmBytes >= lzBytes) return false;
  if (choice == CoderChoice::Smaller) return true;
  return (lzBytes - ppmBytes) * kFileBytesPerPpmSavedByte >= size;
}

// The model's order and memory where PPM must be worth its decoding time.
// Decoding PPM is mostly waiting for memory: each symbol follows references
// from context to context across the model's heap, so a smaller heap (which
// restarts more often on a large stream) decodes faster, and a lower order
// builds fewer contexts per symbol. Measured on the benchmark corpus's 16.4 MB
// of C headers (text.tar of bench/compression.sh; xz -9 packs it in 1,416,664
// bytes) and on the 15.3 MB of headers in the payload of bench/installers.sh
// (a tar of them; xz -9: 1,310,140): packed bytes, text.tar's decoding in MB/s
// per second of processor time (median of 8 alternating runs on a busy 2-core
// machine) and instructions (callgrind, billions):
//
//   order/MiB   text.tar    headers     decode MB/s   instructions
//   16/32       1,292,779   1,193,129   14.2          5.59
//   12/16       1,305,977   1,205,606   18.0          4.89
//   12/12       1,317,073   1,215,272   17.8          4.97
//   10/12       1,320,083   1,217,306   18.8          4.51
//   10/8        1,335,456   1,232,971   21.5          4.63
//
// Order 12 in 8 MiB packs 0.3% smaller than 10/8 on 10% more instructions;
// order 8 in 8 MiB packs 2% larger than 10/8, 10 in 6 MiB 0.8% larger, neither
// measurably faster. The rule: order 10 in 8 MiB, 1.5 times the speed of 16/32
// for 3.3% more bytes, still 5.7% (text.tar) and 5.9% (headers) below xz -9:
// at 1 MB/s of download the bytes it adds cost 43 ms against 0.39 s less
// decoding (and a quarter of the memory). The smallest output ("ppm") takes
// SmallestPpmOptions instead.
PpmFileOptions DefaultPpmOptions() {
  PpmFileOptions options;
  options.settings = {10, 8};
  options.minMatchLength = 192;
  options.minRunLength = 64;
  return options;
}

PpmFileOptions SmallestPpmOptions() {
  PpmFileOptions options = DefaultPpmOptions();
  options.settings = {31, 128};
  return options;
}

bool LooksLikeText(std::span<const uint8_t> data) {
  size_t control = 0;
  for (uint8_t byte : data)
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') control++;
  // One byte in a thousand, for the odd escape or end-of-file mark.
  return control * 1000 <= data.size();
}

MixedEncoder::MixedEncoder(CoderChoice choice, int lzLevel, const PpmFileOptions& ppm, size_t ppmRestartAllowance)
    : choice_(choice),
      ppmRestartAllowance_(ppmRestartAllowance),
      lzLevel_(std::clamp(lzLevel, LzEncoder::kFastest, LzEncoder::kBest)),
      ppmOptions_(ppm),
      // The method byte names a level; PPM counts as the best.
      method_(uint8_t(METHOD_STORED + (choice == CoderChoice::Lz ? lzLevel_ : LzEncoder::kBest))),
      // The smallest output may take our x86-64 filter, slower to decode.
      lz_(std::make_unique<FilteredLzEncoder>(lzLevel_, true, choice == CoderChoice::Smaller)),
      ppm_(std::make_unique<PpmFilePacker>(ppm)) {}

MixedEncoder::~MixedEncoder() = default;

std::unique_ptr<Encoder> MixedEncoder::MakeAnother() const {
  return std::make_unique<MixedEncoder>(choice_, lzLevel_, ppmOptions_, ppmRestartAllowance_);
}

void MixedEncoder::UseTaskPool(TaskPool* pool) {
  pool_ = pool;
  lz_->UseTaskPool(pool);
}

std::vector<uint8_t> MixedEncoder::EncodeFile(std::span<const uint8_t> data, bool continueSolid) {
  Coder coder = Coder::Lz;
  std::vector<uint8_t> out = choice_ == CoderChoice::Lz    ? CodeWithLz(data, continueSolid)
                             : choice_ == CoderChoice::Ppm ? CodeWithPpm(data, continueSolid, &coder)
                                                           : CodeWithBoth(data, continueSolid, &coder);
  (coder == Coder::Lz ? lzFiles_ : ppmFiles_)++;
  lastCoder_ = coder;
  return out;
}

std::vector<uint8_t> MixedEncoder::CodeWithLz(std::span<const uint8_t> data, bool continueSolid) {
  ppm_->SkipFile(continueSolid);
  return lz_->EncodeFile(data, continueSolid);
}

std::vector<uint8_t> MixedEncoder::CodeWithPpm(std::span<const uint8_t> data, bool continueSolid, Coder* coder) {
  // The decoder may go on with the LZ tables: lead it to the PPM block header.
  std::vector<uint8_t> out;
  if (continueSolid && lz_->DecoderKeepsTables()) out = lz_->EndTablesMarkerBytes();
  if (!ppm_->PackFile(data.data(), data.size(), continueSolid, &out)) {
    *coder = Coder::Lz;  // the model could not code it (very rare)
    return lz_->EncodeFile(data, continueSolid);
  }
  if (continueSolid && lz_->DecoderKeepsTables()) lz_->EndTablesMarker();
  lz_->SkipFile(data, continueSolid);
  *coder = Coder::Ppm;
  return out;
}

std::vector<uint8_t> MixedEncoder::CodeWithBoth(std::span<const uint8_t> data, bool continueSolid, Coder* coder) {
  std::vector<uint8_t> ppmOut;
  if (continueSolid && lz_->DecoderKeepsTables()) ppmOut = lz_->EndTablesMarkerBytes();
  const FilteredLzEncoder::Mark lzMark = lz_->MarkState();
  bool ppmDone = false;
  std::vector<uint8_t> lzOut;
  RunBoth(
      pool_, [&] { ppmDone = ppm_->PackFile(data.data(), data.size(), continueSolid, &ppmOut); },
      [&] { lzOut = lz_->EncodeFile(data, continueSolid); });
  const size_t allowance =
      continueSolid && lastCoder_ == Coder::Ppm && LooksLikeText(data) ? ppmRestartAllowance_ : 0;
  if (ppmDone && PreferPpm(choice_, data.size(), lzOut.size(), ppmOut.size(), allowance)) {
    lz_->UndoFile(lzMark, data);
    *coder = Coder::Ppm;
    return ppmOut;
  }
  if (ppmDone) ppm_->UndoFile();
  *coder = Coder::Lz;
  return lzOut;
}

}  // namespace kovpack
