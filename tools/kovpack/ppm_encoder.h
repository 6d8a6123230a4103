#pragma once
// The PPM side of the packer: blocks coded with the module's own context model
// (src/unpack/ppm_context_model.h) and the encoding side of its range coder.
//
// A PPM block starts at a byte boundary of the packed stream with its header:
// a flags byte (bit 7 set; bit 5: the model starts anew, followed by the memory
// size in MiB minus one; bit 6: a new escape byte follows; bits 0-4: the order),
// then the range coder's bytes. Within the block the escape byte introduces a
// code: 0 switches to an LZ block, 2 ends the file's data, 3 a filter record,
// 4 a match (3 distance bytes, a length byte), 5 a run at distance 1; any other
// value after it (we use 1) stands for the escape byte as a literal.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PpmContextModel;

namespace kovpack {

// The encoding side of the carry-less range coder.
class PpmRangeEncoder {
 public:
  void Start(std::vector<uint8_t>* out) {
    out_ = out;
    low_ = 0;
    range_ = 0xFFFFFFFF;
  }
  // Codes the interval [lowCount, highCount) of `scale`; false when the scale
  // is too large for the current range (the stream could not be decoded).
  bool Encode(uint32_t lowCount, uint32_t highCount, uint32_t scale) {
    range_ /= scale;
    if (range_ == 0) return false;
    low_ += range_ * lowCount;
    range_ *= highCount - lowCount;
    return true;
  }
  // The same on the scale 2 to the power `bits`.
  void EncodeShift(uint32_t lowCount, uint32_t highCount, uint32_t bits) {
    range_ >>= bits;
    low_ += range_ * lowCount;
    range_ *= highCount - lowCount;
  }
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBottom) return;
        range_ = (0 - low_) & (kBottom - 1);
      }
      out_->push_back(static_cast<uint8_t>(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  // Writes the last four bytes: the decoder reads exactly as many bytes as were
  // written, so whatever follows the block starts right after them.
  void Flush() {
    for (int i = 0; i < 4; i++) {
      out_->push_back(static_cast<uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }

 private:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBottom = 1u << 15;
  std::vector<uint8_t>* out_ = nullptr;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
};

struct PpmSettings {
  int order = 16;                 // 2..16, then 19, 22, ... 64 (others round down)
  uint32_t memoryMegabytes = 32;  // 1..256
};

// Escape codes of PPM blocks.
constexpr uint8_t kPpmCodeSwitchToLz = 0;
constexpr uint8_t kPpmCodeEscapeLiteral = 1;
constexpr uint8_t kPpmCodeEndOfFile = 2;
constexpr uint8_t kPpmCodeFilterRecord = 3;
constexpr uint8_t kPpmCodeMatch = 4;
constexpr uint8_t kPpmCodeRun = 5;

// Match limits of the escape codes.
constexpr uint32_t kPpmMatchMinLength = 32;
constexpr uint32_t kPpmMatchMaxLength = 255 + 32;
constexpr uint32_t kPpmMatchMinDistance = 2;
constexpr uint32_t kPpmMatchMaxDistance = 0xFFFFFF + 2;
constexpr uint32_t kPpmRunMinLength = 4;
constexpr uint32_t kPpmRunMaxLength = 255 + 4;

// The escape byte after a full (non-solid) reset of the decoder.
constexpr uint8_t kPpmInitialEscape = 2;

// The nearest order a block header can express, not above `order`.
int PpmHeaderOrder(int order);

// Codes PPM blocks. One encoder follows one decoder's state: the model, its
// memory and the escape byte live across blocks and, in solid archives, files.
class PpmEncoder {
 public:
  PpmEncoder();
  ~PpmEncoder();
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  // A non-solid file begins: the decoder has reset its escape byte.
  void BeginNonSolidFile() { escape_ = kPpmInitialEscape; }

  // Starts a block appended to *out. With newModel (required while no model
  // exists) the model starts anew with `settings`; otherwise it continues.
  // The header changes the escape byte when `escape` differs from the current one.
  void StartBlock(std::vector<uint8_t>* out, bool newModel, const PpmSettings& settings, uint8_t escape);
  void EncodeLiteral(uint8_t byte);
  // A copy of earlier output: distance 1 with a length of 4..259, or a distance
  // of 2 or more with a length of 32..287.
  void EncodeMatch(uint32_t length, uint32_t distance);
  // A filter record: its flags byte, length bytes and body as the LZ stream
  // carries them.
  void EncodeFilterRecord(const uint8_t* record, size_t size);
  // Ends the block: with the file's end (the next block starts with the next
  // file), or with a switch to an LZ block that follows directly.
  void EndOfFile() { EndBlock(kPpmCodeEndOfFile); }
  void SwitchToLz() { EndBlock(kPpmCodeSwitchToLz); }

  // After a block that could not be coded (see ok()) and is dropped: the
  // decoder still has the escape byte it had before, and the next block starts
  // a new model.
  void AbandonBlock(uint8_t escapeBefore);

  bool HasModel() const;
  uint32_t MemoryRestarts() const;
  uint8_t escapeByte() const { return escape_; }
  // After blocks that are dropped although they were coded: the decoder still
  // has the escape byte it had before them. (The model has learnt from them:
  // the next block must start a new one.)
  void RestoreEscape(uint8_t escapeBefore) { escape_ = escapeBefore; }
  // False once a symbol could not be coded (its scale outgrew the coder's
  // range); the blocks written since are not decodable and must be dropped.
  bool ok() const { return ok_; }

 private:
  void EndBlock(uint8_t code);
  void EncodeEscapeCode(uint8_t code) {
    EncodeSymbol(escape_);
    EncodeSymbol(code);
  }
  void EncodeSymbol(uint8_t symbol);
  void EncodeBinaryContext(uint8_t symbol);
  void EncodeInContext(uint8_t symbol);
  void EncodeAfterEscape(uint8_t symbol);

  std::unique_ptr<PpmContextModel> model_;
  PpmRangeEncoder coder_;
  uint8_t escape_ = kPpmInitialEscape;
  bool ok_ = true;
};

struct PpmFileOptions {
  PpmSettings settings;
  // Matches (escape code 4) from this length, runs (code 5) from this length;
  // 0 turns them off. The model predicts repeats well, so only long ones pay.
  uint32_t minMatchLength = 0;
  uint32_t minRunLength = 0;
};

// Codes whole files, each as one PPM block that ends with the file's end. In
// solid mode the model, the escape byte and the history that matches refer to
// carry over from the previous file, as in the decoder.
class PpmFilePacker {
 public:
  explicit PpmFilePacker(const PpmFileOptions& options);
  ~PpmFilePacker();

  // Appends the file's packed data to *out. False when the data could not be
  // coded; nothing is appended then, and the packer codes the file another way
  // (telling this packer with SkipFile).
  bool PackFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>* out);
  // A file of the stream that another coder (LZ) codes. The model is not
  // touched by it, but what that coder leaves in the decoder's window is not
  // known here (filtered bytes), so matches start afresh after it. Without
  // solid the stream starts with it: the next PPM block starts a new model.
  void SkipFile(bool solid);
  // The file just packed is coded by another coder after all: the decoder never
  // sees its block, so the escape byte goes back and, as the model has learnt
  // from the file, the next PPM block starts a new model. Matches start afresh.
  void UndoFile();

  const PpmEncoder& encoder() const { return encoder_; }
  // Matches and runs coded so far.
  uint64_t matchCount() const { return matchCount_; }

 private:
  struct MatchFinder;
  bool EncodeData(const uint8_t* data, size_t size);

  PpmFileOptions options_;
  PpmEncoder encoder_;
  std::unique_ptr<MatchFinder> matches_;
  uint64_t matchCount_ = 0;
  bool needNewModel_ = true;  // the decoder's model is not this encoder's
  uint8_t escapeBeforeLastFile_ = kPpmInitialEscape;
};

// The byte that occurs least often in the data (the current one on a tie), the
// best escape byte for it.
uint8_t ChoosePpmEscape(const uint8_t* data, size_t size, uint8_t current);

}  // namespace kovpack
