#include "kovpack/ppm_encoder.h"

#include <algorithm>

#include "unpack/ppm_context_model.h"

namespace kovpack {

namespace {

constexpr uint8_t kFlagPpm = 0x80;
constexpr uint8_t kFlagEscape = 0x40;
constexpr uint8_t kFlagRestart = 0x20;

// The order field of a block header: orders 2..16 directly, then (order - 16) / 3 + 15.
uint8_t OrderField(int order) {
  if (order <= 16) return static_cast<uint8_t>(order - 1);
  return static_cast<uint8_t>((order - 16) / 3 + 15);
}

}  // namespace

int PpmHeaderOrder(int order) {
  if (order < 2) return 2;
  if (order > PpmContextModel::kMaxOrder) return PpmContextModel::kMaxOrder;
  if (order <= 16) return order;
  return 16 + (order - 16) / 3 * 3;
}

PpmEncoder::PpmEncoder() : model_(std::make_unique<PpmContextModel>()) {}
PpmEncoder::~PpmEncoder() = default;

bool PpmEncoder::HasModel() const { return model_->HoldsMemory(); }
uint32_t PpmEncoder::MemoryRestarts() const { return model_->memoryRestarts; }

void PpmEncoder::StartBlock(std::vector<uint8_t>* out, bool newModel, const PpmSettings& settings, uint8_t escape) {
  if (!HasModel()) newModel = true;
  int order = PpmHeaderOrder(settings.order);
  uint32_t megabytes = std::clamp<uint32_t>(settings.memoryMegabytes, 1, UnitAllocator::kMaxMegabytes);
  uint8_t flags = kFlagPpm;
  if (newModel) flags |= kFlagRestart | OrderField(order);
  if (escape != escape_) flags |= kFlagEscape;
  out->push_back(flags);
  if (newModel) out->push_back(static_cast<uint8_t>(megabytes - 1));
  if (escape != escape_) {
    out->push_back(escape);
    escape_ = escape;
  }
  coder_.Start(out);
  if (newModel) model_->StartModel(order, megabytes);
}

void PpmEncoder::EncodeLiteral(uint8_t byte) {
  if (byte == escape_) {
    EncodeEscapeCode(kPpmCodeEscapeLiteral);
  } else {
    EncodeSymbol(byte);
  }
}

void PpmEncoder::EncodeMatch(uint32_t length, uint32_t distance) {
  if (distance == 1) {
    EncodeEscapeCode(kPpmCodeRun);
    EncodeSymbol(static_cast<uint8_t>(length - kPpmRunMinLength));
    return;
  }
  uint32_t d = distance - kPpmMatchMinDistance;
  EncodeEscapeCode(kPpmCodeMatch);
  EncodeSymbol(static_cast<uint8_t>(d >> 16));
  EncodeSymbol(static_cast<uint8_t>(d >> 8));
  EncodeSymbol(static_cast<uint8_t>(d));
  EncodeSymbol(static_cast<uint8_t>(length - kPpmMatchMinLength));
}

void PpmEncoder::EncodeFilterRecord(const uint8_t* record, size_t size) {
  EncodeEscapeCode(kPpmCodeFilterRecord);
  for (size_t i = 0; i < size; i++) EncodeSymbol(record[i]);
}

void PpmEncoder::EndBlock(uint8_t code) {
  EncodeEscapeCode(code);
  coder_.Flush();
}

// Mirrors the decoder's DecodePpmByte: the same model steps, with each state
// chosen by the symbol instead of by the coder's count.
void PpmEncoder::EncodeSymbol(uint8_t symbol) {
  PpmContextModel& m = *model_;
  if (m.Context(m.currentContext)->stateCount != 1) {
    EncodeInContext(symbol);
  } else {
    EncodeBinaryContext(symbol);
  }
  while (m.foundState == 0) {
    coder_.Normalize();
    m.StepToUnmaskedSuffix();
    EncodeAfterEscape(symbol);
  }
  m.FinishSymbol();
  coder_.Normalize();
}

void PpmEncoder::EncodeBinaryContext(uint8_t symbol) {
  PpmContextModel& m = *model_;
  PpmContext* c = m.Context(m.currentContext);
  uint16_t* probability = m.BinaryProbability(c);
  uint32_t p = *probability;
  if (c->OneState()->symbol == symbol) {
    coder_.EncodeShift(0, p, PpmContextModel::kBinaryScaleBits);
    m.BinaryHit(c, probability);
  } else {
    coder_.EncodeShift(p, PpmContextModel::kBinaryScale, PpmContextModel::kBinaryScaleBits);
    m.BinaryMiss(c, probability);
  }
}

void PpmEncoder::EncodeInContext(uint8_t symbol) {
  PpmContextModel& m = *model_;
  PpmContext* c = m.Context(m.currentContext);
  uint32_t scale = c->freqSum;
  PpmState* s = m.State(c->states);
  if (s->symbol == symbol) {
    ok_ &= coder_.Encode(0, s->freq, scale);
    m.FirstStateHit(c, s, scale);
    return;
  }
  uint32_t low = s->freq;
  for (int i = 1; i < c->stateCount; i++) {
    s++;
    if (s->symbol == symbol) {
      ok_ &= coder_.Encode(low, low + s->freq, scale);
      m.LaterStateHit(c, s);
      return;
    }
    low += s->freq;
  }
  ok_ &= coder_.Encode(low, scale, scale);
  m.EscapeFromContext(c);
}

void PpmEncoder::EncodeAfterEscape(uint8_t symbol) {
  PpmContextModel& m = *model_;
  PpmContext* c = m.Context(m.currentContext);
  int unmasked = c->stateCount - m.maskedCount;
  uint32_t scale;
  SeeContext* e = m.EstimateEscape(c, unmasked, &scale);
  PpmState* candidates[256];
  uint32_t total;
  int count = m.CollectUnmasked(c, candidates, &total);
  scale += total;

  uint32_t low = 0;
  for (int i = 0; i < count; i++) {
    PpmState* s = candidates[i];
    if (s->symbol == symbol) {
      ok_ &= coder_.Encode(low, low + s->freq, scale);
      m.SeeHit(c, e, s);
      return;
    }
    low += s->freq;
  }
  ok_ &= coder_.Encode(total, scale, scale);
  m.SeeEscape(c, e, scale, candidates, count);
}

uint8_t ChoosePpmEscape(const uint8_t* data, size_t size, uint8_t current) {
  size_t counts[256] = {};
  for (size_t i = 0; i < size; i++) counts[data[i]]++;
  uint8_t best = current;
  for (int b = 0; b < 256; b++) {
    if (counts[b] < counts[best]) best = static_cast<uint8_t>(b);
  }
  return best;
}

// ---------------------------------------------------------------------------
// Matches for the escape codes 4 and 5: a hash chain over the last window of
// coded bytes (which, in a solid archive, spans earlier files).
// ---------------------------------------------------------------------------

struct PpmFilePacker::MatchFinder {
  static constexpr uint32_t kWindowBits = 22;  // the decoder's 4 MiB window
  static constexpr uint64_t kWindowMask = (uint64_t(1) << kWindowBits) - 1;
  // Keeps a safe distance from the window size: the decoder's window also holds
  // the bytes it has not written out yet.
  static constexpr uint64_t kMaxDistance = (uint64_t(1) << kWindowBits) - 4096;
  static constexpr int kHashBits = 18;
  static constexpr int kChainDepth = 32;

  std::vector<uint8_t> window = std::vector<uint8_t>(size_t(1) << kWindowBits);
  std::vector<int64_t> chain = std::vector<int64_t>(size_t(1) << kWindowBits, -1);
  std::vector<int64_t> head = std::vector<int64_t>(size_t(1) << kHashBits, -1);
  uint64_t position = 0;  // bytes coded so far (absolute)
  uint64_t fileStart = 0;

  void Reset() {
    std::fill(head.begin(), head.end(), -1);
    position = fileStart = 0;
  }
  uint8_t At(uint64_t pos) const { return window[pos & kWindowMask]; }

  static uint32_t Hash(const uint8_t* p) {
    uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  // Adds the byte at `position` (taken from `data` at index i) to the window
  // and, when four bytes are known from it, to the hash chains.
  void Insert(const uint8_t* data, size_t size, size_t i) {
    window[position & kWindowMask] = data[i];
    if (i + 4 <= size) {
      uint32_t h = Hash(data + i);
      chain[position & kWindowMask] = head[h];
      head[h] = static_cast<int64_t>(position);
    } else {
      chain[position & kWindowMask] = -1;
    }
    position++;
  }

  // The length of the run of the byte before `position` that the data repeats at i.
  uint32_t RunLength(const uint8_t* data, size_t size, size_t i) const {
    if (position == 0) return 0;
    uint8_t previous = At(position - 1);
    uint32_t n = 0;
    while (i + n < size && n < kPpmRunMaxLength && data[i + n] == previous) n++;
    return n;
  }

  // The longest earlier copy of data[i..] (up to the longest match code).
  uint32_t LongestMatch(const uint8_t* data, size_t size, size_t i, uint32_t* distance) const {
    if (i + 4 > size) return 0;
    uint32_t limit = static_cast<uint32_t>(std::min<size_t>(size - i, kPpmMatchMaxLength));
    uint32_t best = 0;
    int64_t candidate = head[Hash(data + i)];
    for (int depth = 0; depth < kChainDepth && candidate >= 0; depth++) {
      uint64_t from = static_cast<uint64_t>(candidate);
      uint64_t d = position - from;
      if (d > kMaxDistance || d < kPpmMatchMinDistance) break;
      if (best < limit && At(from + best) == data[i + best]) {
        uint32_t n = 0;
        // Bytes at and after `position` are the data itself (an overlapping copy).
        while (n < limit && (from + n < position ? At(from + n) : data[i + (from + n - position)]) == data[i + n]) {
          n++;
        }
        if (n > best) {
          best = n;
          *distance = static_cast<uint32_t>(d);
        }
      }
      candidate = chain[from & kWindowMask];
      if (candidate >= static_cast<int64_t>(from)) break;  // overwritten slot
    }
    return best;
  }
};

PpmFilePacker::PpmFilePacker(const PpmFileOptions& options) : options_(options) {
  if (options.minMatchLength != 0 || options.minRunLength != 0) matches_ = std::make_unique<MatchFinder>();
}
PpmFilePacker::~PpmFilePacker() = default;

bool PpmFilePacker::PackFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>* out) {
  if (!solid) {
    encoder_.BeginNonSolidFile();
    if (matches_) matches_->Reset();
  }
  bool newModel = !solid || !encoder_.HasModel();
  uint8_t escape = ChoosePpmEscape(data, size, encoder_.escapeByte());
  encoder_.StartBlock(out, newModel, options_.settings, escape);

  if (!matches_) {
    for (size_t i = 0; i < size; i++) encoder_.EncodeLiteral(data[i]);
    encoder_.EndOfFile();
    return encoder_.ok();
  }
  MatchFinder& mf = *matches_;
  size_t i = 0;
  while (i < size) {
    uint32_t length = 0;
    uint32_t distance = 0;
    if (options_.minRunLength != 0) {
      uint32_t run = mf.RunLength(data, size, i);
      if (run >= std::max(options_.minRunLength, kPpmRunMinLength)) {
        length = run;
        distance = 1;
      }
    }
    if (length == 0 && options_.minMatchLength != 0) {
      uint32_t matchDistance = 0;
      uint32_t match = mf.LongestMatch(data, size, i, &matchDistance);
      if (match >= std::max(options_.minMatchLength, kPpmMatchMinLength)) {
        length = match;
        distance = matchDistance;
      }
    }
    if (length != 0) {
      encoder_.EncodeMatch(length, distance);
      matchCount_++;
    } else {
      encoder_.EncodeLiteral(data[i]);
      length = 1;
    }
    for (uint32_t k = 0; k < length; k++) mf.Insert(data, size, i + k);
    i += length;
  }
  encoder_.EndOfFile();
  return encoder_.ok();
}

}  // namespace kovpack
