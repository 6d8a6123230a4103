#pragma once
// Method 2.9 with its two coders: the LZ coder (with the filters that pay,
// filtered_lz_encoder.h) and the PPM context model. Text and structured data
// usually favour PPM, machine code and already dense data LZ; but PPM decodes
// some twenty times slower than LZ, so by default a file gets PPM only when
// that saves enough to be worth its decoding time (PreferPpm). The choice can
// also be the smaller output alone, or one coder forced.
//
// The choice is made on the real thing: the file is coded by both coders where
// it stands in the stream (at once, when the encoder has threads), and the
// coder that loses takes the file back (UndoFile). Within a solid stream the
// coders take turns: a file coded by one still joins the other's history, the
// LZ coder sends new tables after PPM files, a PPM file that follows an LZ file
// starts with the LZ block end that leads the decoder to its block header, and
// the model starts anew after an LZ file (it may have learnt from that file in
// its trial).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kovpack/encoder.h"
#include "kovpack/filtered_lz_encoder.h"
#include "kovpack/lz_encoder.h"
#include "kovpack/ppm_encoder.h"

namespace kovpack {

enum class CoderChoice {
  Worthwhile,  // LZ, or PPM where it saves enough for its slower decoding
  Smaller,     // the smaller output (see MixedEncoder's ppmRestartAllowance)
  Lz,
  Ppm,
};

// Whether a file of `size` bytes that LZ codes in `lzBytes` and PPM in
// `ppmBytes` is coded with PPM under `choice` (Worthwhile or Smaller).
// Under Smaller, a restartAllowance above 0 gives PPM the file unless LZ is
// smaller by more than that.
bool PreferPpm(CoderChoice choice, size_t size, size_t lzBytes, size_t ppmBytes, size_t restartAllowance = 0);

// PPM settings for archives ("best"): order 10 in 8 MiB (the module's memory
// while it decodes), matches from 192 bytes and runs from 64: the settings
// that decode fastest for what they keep of PPM's lead, as mixed_encoder.cpp
// shows with its figures.
PpmFileOptions DefaultPpmOptions();
// PPM settings for the smallest output ("ppm"): order 31 in 128 MiB. On the
// MinGW-w64 headers of bench/installers.sh (15 MB, solid) they pack 1.8%
// smaller than order 16 in 32 MiB (orders 16 to 64 in 32 to 256 MiB were tried),
// but decode about 40% slower and make the module take 128 MiB.
PpmFileOptions SmallestPpmOptions();

// For the smallest output ("ppm"): a file that LZ codes right after a PPM file
// makes the model start anew at the next PPM file, which then pays for what
// the model had learnt. With this allowance LZ takes such a file only where it
// is smaller by more. On the headers of bench/installers.sh (400 files, solid,
// order 31 in 128 MiB), the smaller coder per file gives LZ 135 files and
// 1,191,673 bytes; with the allowance every file gets PPM and 1,166,124 bytes
// (with an allowance of the whole LZ size, 1,180,317).
// The allowance is for text, where the model's learning carries from file to
// file: a binary file (see LooksLikeText) gets none. On the Wine DLLs of
// bench/installers.sh it made PPM take six DLLs that LZ codes 8 KB smaller in
// all, and the DLLs that followed went to LZ all the same.
constexpr size_t kSmallestPpmRestartAllowance = 4096;

// Whether the bytes read as text: hardly any control bytes other than tab,
// line ends and form feed (executables and most binary data are full of zeros).
bool LooksLikeText(std::span<const uint8_t> data);

class MixedEncoder : public Encoder {
 public:
  // ppmRestartAllowance: under Smaller, after a PPM file of the same solid
  // stream, PPM keeps the next file unless LZ is smaller by more than this.
  explicit MixedEncoder(CoderChoice choice, int lzLevel = LzEncoder::kBest,
                        const PpmFileOptions& ppm = DefaultPpmOptions(), size_t ppmRestartAllowance = 0);
  ~MixedEncoder() override;

  std::vector<uint8_t> EncodeFile(std::span<const uint8_t> data, bool continueSolid) override;
  uint8_t Method() const override { return method_; }
  std::unique_ptr<Encoder> MakeAnother() const override;
  void UseTaskPool(TaskPool* pool) override;

  // Files coded so far by each coder, and the LZ side (its filters).
  uint64_t lzFiles() const { return lzFiles_; }
  uint64_t ppmFiles() const { return ppmFiles_; }
  const FilteredLzEncoder& lz() const { return *lz_; }

 private:
  enum class Coder { Lz, Ppm };
  std::vector<uint8_t> CodeWithLz(std::span<const uint8_t> data, bool continueSolid);
  std::vector<uint8_t> CodeWithPpm(std::span<const uint8_t> data, bool continueSolid, Coder* coder);
  std::vector<uint8_t> CodeWithBoth(std::span<const uint8_t> data, bool continueSolid, Coder* coder);

  CoderChoice choice_;
  size_t ppmRestartAllowance_;
  int lzLevel_;
  PpmFileOptions ppmOptions_;
  uint8_t method_;
  TaskPool* pool_ = nullptr;
  std::unique_ptr<FilteredLzEncoder> lz_;
  std::unique_ptr<PpmFilePacker> ppm_;
  uint64_t lzFiles_ = 0;
  uint64_t ppmFiles_ = 0;
  Coder lastCoder_ = Coder::Lz;
};

}  // namespace kovpack
