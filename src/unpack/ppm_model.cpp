#include "unpack/ppm_model.h"

// Header flags of a PPM block (the first byte; bit 7 marks the block as PPM).
constexpr int kPpmFlagRestart = 0x20;  // a memory byte follows; the model starts anew
constexpr int kPpmFlagEscape = 0x40;   // a new escape byte follows
constexpr int kPpmOrderMask = 0x1F;

bool PpmModel::StartPpmBlock(int* escapeByte) {
  int flags = input_.NextByte();
  bool restart = (flags & kPpmFlagRestart) != 0;
  uint32_t megabytes = 0;
  if (restart) {
    megabytes = input_.NextByte() + 1u;
    if (memoryCeilingMegabytes != 0 && megabytes > memoryCeilingMegabytes) megabytes = memoryCeilingMegabytes;
  } else if (!model_.HoldsMemory()) {
    return false;
  }
  if (flags & kPpmFlagEscape) *escapeByte = input_.NextByte();
  coder_.Start(input_);
  if (restart) {
    // Orders 1..16 are coded directly, higher ones in steps of 3 up to 64.
    int order = (flags & kPpmOrderMask) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      model_.FreeMemory();
      return false;
    }
    model_.StartModel(order, megabytes);
  }
  return model_.currentContext != 0;
}

void PpmModel::ResetPpmMinimal() {
  model_.FreeMemory();
  model_.StartModel(2, 1);
}

// The three ways of decoding in a context are forced inline into
// DecodePpmByte, the hottest code of PPM decoding: as calls, their entries and
// exits cost a tenth of its instructions.
[[gnu::always_inline]] inline bool PpmModel::DecodeBinaryContext(PpmContext* c) {
  // Most binary contexts predict their symbol: the context it leads to is
  // loaded while the suffix is read and the symbol decoded.
  model_.Prefetch(c->OneState()->Successor());
  uint16_t* probability = model_.BinaryProbability(c);
  if (probability == nullptr) return false;
  // The adaptive probabilities start below the binary scale and their
  // updates keep them there, as DecodeBinary needs.
  if (coder_.DecodeBinary(*probability, PpmContextModel::kBinaryScaleBits)) {
    model_.BinaryHit(c, probability);
  } else {
    model_.BinaryMiss(c, probability);
  }
  return coder_.range != 0;
}

[[gnu::always_inline]] inline bool PpmModel::DecodeInContext(PpmContext* c) {
  uint32_t scale = c->freqSum;
  if (!coder_.SetScale(scale)) return false;
  PpmState* s = model_.State(c->states);
  model_.Prefetch(s->Successor());  // the first state is the likeliest
  uint32_t high = s->freq;
  // The first state is tested without the count's division when its
  // frequency is within the scale (always, unless the data is damaged).
  bool first = high <= scale && coder_.CountBelow(high);
  if (!first) {
    uint32_t count = coder_.Count();
    if (count >= scale) return false;
    first = count < high;
    if (!first) return DecodeLaterState(c, s, count, scale);
  }
  model_.FirstStateHit(c, s, scale);
  return coder_.Decode(0, high);
}

// The count fell past the first state s of c: a later state, or an escape.
bool PpmModel::DecodeLaterState(PpmContext* c, PpmState* s, uint32_t count, uint32_t scale) {
  if (model_.foundState == 0) return false;
  uint32_t high = s->freq;
  for (int i = 1; i < c->stateCount; i++) {
    s++;
    high += s->freq;
    if (high > count) {
      model_.Prefetch(s->Successor());
      uint32_t low = high - s->freq;
      model_.LaterStateHit(c, s);
      return coder_.Decode(low, high);
    }
  }
  model_.EscapeFromContext(c);
  return coder_.Decode(high, scale);
}

[[gnu::always_inline]] inline bool PpmModel::DecodeAfterEscape(PpmContext* c) {
  PpmContextModel& m = model_;
  int unmasked = c->stateCount - m.maskedCount;
  if (unmasked < 1) return false;
  uint32_t scale;
  SeeContext* e = m.EstimateEscape(c, unmasked, &scale);
  if (e == nullptr) return false;
  // A damaged stream may leave the unmasked states and their count apart;
  // that only changes the estimate: the walk below still ends within the
  // states, since its target lies below the sum of their frequencies.
  uint32_t total = m.SumUnmasked(c);
  scale += total;

  uint32_t target;
  if (!coder_.CurrentCount(scale, &target)) return false;
  if (target >= total) {
    m.SeeEscape(c, e, scale);
    return coder_.Decode(total, scale);
  }
  // The unmasked frequencies add up to total, above target: the walk ends
  // within the states. A masked state adds 0, so the walk cannot end on one,
  // and whether a state is masked needs no branch (it is random).
  PpmState* s = m.State(c->states);
  uint32_t high = 0;
  for (;; s++) {
    high += s->freq & (0u - uint32_t(!m.IsMasked(s)));
    if (high > target) break;
  }
  m.Prefetch(s->Successor());
  uint32_t low = high - s->freq;
  m.SeeHit(c, e, s);
  return coder_.Decode(low, high);
}

[[gnu::always_inline]] inline int PpmModel::DecodeSymbol() {
  PpmContextModel& m = model_;
  if (!m.IsValid(m.currentContext)) return -1;
  PpmContext* c = m.Context(m.currentContext);
  // The suffix is read on every path: by the binary probability, after an
  // escape, and by the update.
  m.Prefetch(c->suffix);
  if (c->stateCount != 1) {
    if (!m.HasValidStates(c) || !DecodeInContext(c)) return -1;
  } else {
    if (!DecodeBinaryContext(c)) return -1;
  }
  while (m.foundState == 0) {
    coder_.Normalize(input_);
    if (!m.StepToUnmaskedSuffix()) return -1;
    c = m.Context(m.currentContext);
    m.Prefetch(c->states);
    m.Prefetch(c->suffix);
    if (!m.HasValidStates(c) || !DecodeAfterEscape(c)) return -1;
  }
  int symbol = m.State(m.foundState)->symbol;
  m.FinishSymbol();
  coder_.Normalize(input_);
  return symbol;
}

// The literals of a PPM block follow one another in a loop of their own: a call
// per byte, with its saving and restoring of registers, cost a tenth of the
// decoding's instructions. DecodePpmByte is the same loop stopped after one
// byte (no window), so the symbol decoding exists once in the code.
int PpmModel::DecodeLiterals(uint8_t* window, uint32_t mask, uint32_t* pos, uint32_t room, int stopByte,
                             int32_t inputBorder) {
  for (;;) {
    int symbol = DecodeSymbol();
    if (window == nullptr || symbol == stopByte || symbol < 0) return symbol;
    window[*pos] = uint8_t(symbol);
    *pos = (*pos + 1) & mask;
    if (--room == 0 || input_.reader->bytePos > inputBorder) return kPaused;
  }
}

int PpmModel::DecodePpmByte() { return DecodeLiterals(nullptr, 0, nullptr, 0, -1, 0); }
