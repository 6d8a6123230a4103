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

void PpmEncoder::AbandonBlock(uint8_t escapeBefore) {
  escape_ = escapeBefore;
  model_->FreeMemory();
  ok_ = true;
}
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
  uint32_t total = m.SumUnmasked(c);
  scale += total;

  uint32_t low = 0;
  PpmState* s = m.State(c->states);
  for (int i = 0; i < c->stateCount; i++, s++) {
    if (m.IsMasked(s)) continue;
    if (s->symbol == symbol) {
      ok_ &= coder_.Encode(low, low + s->freq, scale);
      m.SeeHit(c, e, s);
      return;
    }
    low += s->freq;
  }
  ok_ &= coder_.Encode(total, scale, scale);
  m.SeeEscape(c, e, scale);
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
// Matches for the escape codes 4 and 5. Only long repeats pay (the model
// predicts short ones well), so the finder looks for copies of 32-byte blocks:
// a rolling hash of the 32 bytes at every position is looked up among the
// positions, one in 16, recorded over the last window of coded bytes (which, in
// a solid archive, spans earlier files). A repeat is found at most 15 bytes
// after it starts.
// ---------------------------------------------------------------------------

struct PpmMatch {
  size_t start;
  uint32_t length;
  uint32_t distance;
};

struct PpmFilePacker::MatchFinder {
  static constexpr uint32_t kWindowBits = 22;  // the decoder's 4 MiB window
  static constexpr uint64_t kWindowMask = (uint64_t(1) << kWindowBits) - 1;
  // Keeps a safe distance from the window size: the decoder's window also holds
  // the bytes it has not written out yet.
  static constexpr uint64_t kMaxDistance = (uint64_t(1) << kWindowBits) - 4096;
  static constexpr uint32_t kHashedBytes = 32;
  static constexpr uint32_t kStepBits = 4;
  static constexpr int kHashBits = 18;
  static constexpr int kChainDepth = 8;
  static constexpr uint32_t kHashBase = 0x01000193;

  std::vector<uint8_t> window = std::vector<uint8_t>(size_t(1) << kWindowBits);
  std::vector<int64_t> head = std::vector<int64_t>(size_t(1) << kHashBits, -1);
  std::vector<int64_t> chain = std::vector<int64_t>(size_t(1) << (kWindowBits - kStepBits), -1);
  uint64_t position = 0;  // bytes coded so far in this stream
  uint32_t topPower = 1;  // kHashBase to the power kHashedBytes - 1
  // The rolling hash of data[hashIndex .. hashIndex + kHashedBytes) of the current file.
  const uint8_t* hashData = nullptr;
  size_t hashIndex = 0;
  uint32_t hash = 0;

  MatchFinder() {
    for (uint32_t i = 1; i < kHashedBytes; i++) topPower *= kHashBase;
  }
  void Reset() {
    std::fill(head.begin(), head.end(), -1);
    position = 0;
    hashData = nullptr;
  }
  uint8_t At(uint64_t pos) const { return window[pos & kWindowMask]; }

  // The hash of the block at i (i + kHashedBytes <= size), rolled on from i - 1.
  uint32_t HashAt(const uint8_t* data, size_t i) {
    if (hashData == data && hashIndex + 1 == i) {
      hash = (hash - data[i - 1] * topPower) * kHashBase + data[i + kHashedBytes - 1];
    } else if (hashData != data || hashIndex != i) {
      hash = 0;
      for (uint32_t k = 0; k < kHashedBytes; k++) hash = hash * kHashBase + data[i + k];
    }
    hashData = data;
    hashIndex = i;
    return hash;
  }
  static size_t Bucket(uint32_t h) { return (h * 2654435761u) >> (32 - kHashBits); }

  // Adds data[i], the byte at `position`, to the window, and records the block
  // that starts there when its position is one in 16.
  void Insert(const uint8_t* data, size_t size, size_t i) {
    window[position & kWindowMask] = data[i];
    if ((position & ((1u << kStepBits) - 1)) == 0 && i + kHashedBytes <= size) {
      size_t bucket = Bucket(HashAt(data, i));
      chain[(position >> kStepBits) & (chain.size() - 1)] = head[bucket];
      head[bucket] = static_cast<int64_t>(position);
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

  // The byte `n` places after the earlier position `from`, where a copy from
  // close behind reaches into the data being matched itself.
  uint8_t SourceByte(const uint8_t* data, size_t i, uint64_t from, uint32_t n) const {
    return from + n < position ? At(from + n) : data[i + (from + n - position)];
  }

  // The longest earlier copy that covers data[i..], reaching back at most
  // `back` bytes before i, as a match of at most the longest match code.
  PpmMatch LongestMatch(const uint8_t* data, size_t size, size_t i, size_t back) {
    PpmMatch best = {i, 0, 0};
    if (i + kHashedBytes > size) return best;
    uint32_t forwardLimit = static_cast<uint32_t>(std::min<size_t>(size - i, kPpmMatchMaxLength));
    int64_t candidate = head[Bucket(HashAt(data, i))];
    for (int depth = 0; depth < kChainDepth && candidate >= 0; depth++) {
      uint64_t from = static_cast<uint64_t>(candidate);
      uint64_t d = position - from;
      if (d > kMaxDistance) break;
      if (d >= kPpmMatchMinDistance && SourceByte(data, i, from, 0) == data[i]) {
        uint32_t forward = 0;
        while (forward < forwardLimit && SourceByte(data, i, from, forward) == data[i + forward]) forward++;
        uint32_t before = 0;
        while (before < back && forward + before < kPpmMatchMaxLength && before < from &&
               d + before <= kMaxDistance && At(from - before - 1) == data[i - before - 1]) {
          before++;
        }
        if (forward + before > best.length) best = {i - before, forward + before, static_cast<uint32_t>(d)};
      }
      int64_t next = chain[(from >> kStepBits) & (chain.size() - 1)];
      if (next >= candidate) break;  // a slot reused since
      candidate = next;
    }
    return best;
  }

  // Chooses the matches and runs of one file (and adds the file to the window).
  std::vector<PpmMatch> Parse(const uint8_t* data, size_t size, uint32_t minMatch, uint32_t minRun) {
    std::vector<PpmMatch> found;
    size_t literalsFrom = 0;  // a match may take back bytes from here on
    size_t i = 0;
    while (i < size) {
      PpmMatch m = {i, 0, 0};
      if (minRun != 0) {
        uint32_t run = RunLength(data, size, i);
        if (run >= minRun) m = {i, run, 1};
      }
      if (m.length == 0 && minMatch != 0) {
        m = LongestMatch(data, size, i, i - literalsFrom);
        if (m.length < minMatch) m.length = 0;
      }
      if (m.length == 0) {
        Insert(data, size, i++);
        continue;
      }
      found.push_back(m);
      for (; i < m.start + m.length; i++) Insert(data, size, i);
      literalsFrom = i;
    }
    return found;
  }
};

PpmFilePacker::PpmFilePacker(const PpmFileOptions& options) : options_(options) {
  if (options.minMatchLength != 0 || options.minRunLength != 0) matches_ = std::make_unique<MatchFinder>();
}
PpmFilePacker::~PpmFilePacker() = default;

void PpmFilePacker::SkipFile(bool solid) {
  if (!solid) {
    encoder_.BeginNonSolidFile();
    needNewModel_ = true;
  }
  if (matches_) matches_->Reset();
}

void PpmFilePacker::UndoFile() {
  encoder_.RestoreEscape(escapeBeforeLastFile_);
  needNewModel_ = true;
  if (matches_) matches_->Reset();
}

bool PpmFilePacker::PackFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>* out) {
  if (!solid) {
    encoder_.BeginNonSolidFile();
    if (matches_) matches_->Reset();
  }
  bool newModel = !solid || needNewModel_ || !encoder_.HasModel();
  needNewModel_ = false;
  uint8_t escapeBefore = encoder_.escapeByte();
  escapeBeforeLastFile_ = escapeBefore;
  size_t outBefore = out->size();
  uint8_t escape = ChoosePpmEscape(data, size, escapeBefore);
  encoder_.StartBlock(out, newModel, options_.settings, escape);
  if (!EncodeData(data, size)) {
    out->resize(outBefore);
    encoder_.AbandonBlock(escapeBefore);
    needNewModel_ = true;
    return false;
  }
  return true;
}

// Codes the data of one block (literals, matches, runs) and its end.
bool PpmFilePacker::EncodeData(const uint8_t* data, size_t size) {
  if (!matches_) {
    for (size_t i = 0; i < size; i++) encoder_.EncodeLiteral(data[i]);
    encoder_.EndOfFile();
    return encoder_.ok();
  }
  std::vector<PpmMatch> found =
      matches_->Parse(data, size, options_.minMatchLength == 0 ? 0 : std::max(options_.minMatchLength, kPpmMatchMinLength),
                      options_.minRunLength == 0 ? 0 : std::max(options_.minRunLength, kPpmRunMinLength));
  size_t i = 0;
  for (const PpmMatch& m : found) {
    for (; i < m.start; i++) encoder_.EncodeLiteral(data[i]);
    encoder_.EncodeMatch(m.length, m.distance);
    i += m.length;
  }
  for (; i < size; i++) encoder_.EncodeLiteral(data[i]);
  matchCount_ += found.size();
  encoder_.EndOfFile();
  return encoder_.ok();
}

}  // namespace kovpack
