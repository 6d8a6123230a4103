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

int PpmModel::DecodePpmByte() {
  PpmContextModel& m = model_;
  if (!m.IsValid(m.currentContext)) return -1;
  PpmContext* c = m.Context(m.currentContext);
  if (c->stateCount != 1) {
    if (!m.HasValidStates(c) || !DecodeInContext(c)) return -1;
  } else {
    if (!DecodeBinaryContext(c)) return -1;
  }
  while (m.foundState == 0) {
    coder_.Normalize(input_);
    if (!m.StepToUnmaskedSuffix()) return -1;
    c = m.Context(m.currentContext);
    if (!m.HasValidStates(c) || !DecodeAfterEscape(c)) return -1;
  }
  int symbol = m.State(m.foundState)->symbol;
  m.FinishSymbol();
  coder_.Normalize(input_);
  return symbol;
}

bool PpmModel::DecodeBinaryContext(PpmContext* c) {
  uint16_t* probability = model_.BinaryProbability(c);
  if (probability == nullptr) return false;
  uint32_t p = *probability;
  if (coder_.CurrentShiftCount(PpmContextModel::kBinaryScaleBits) < p) {
    model_.BinaryHit(c, probability);
    return coder_.Decode(0, p);
  }
  model_.BinaryMiss(c, probability);
  return coder_.Decode(p, PpmContextModel::kBinaryScale);
}

bool PpmModel::DecodeInContext(PpmContext* c) {
  uint32_t scale = c->freqSum;
  uint32_t count;
  if (!coder_.CurrentCount(scale, &count)) return false;
  PpmState* s = model_.State(c->states);
  uint32_t high = s->freq;
  if (count < high) {
    model_.FirstStateHit(c, s, scale);
    return coder_.Decode(0, high);
  }
  if (model_.foundState == 0) return false;
  for (int i = 1; i < c->stateCount; i++) {
    s++;
    high += s->freq;
    if (high > count) {
      uint32_t low = high - s->freq;
      model_.LaterStateHit(c, s);
      return coder_.Decode(low, high);
    }
  }
  model_.EscapeFromContext(c);
  return coder_.Decode(high, scale);
}

bool PpmModel::DecodeAfterEscape(PpmContext* c) {
  int unmasked = c->stateCount - model_.maskedCount;
  if (unmasked < 1) return false;
  uint32_t scale;
  SeeContext* e = model_.EstimateEscape(c, unmasked, &scale);
  if (e == nullptr) return false;
  PpmState* candidates[256];
  uint32_t total;
  int count = model_.CollectUnmasked(c, candidates, &total);
  if (count != unmasked) return false;
  scale += total;

  uint32_t target;
  if (!coder_.CurrentCount(scale, &target)) return false;
  if (target < total) {
    uint32_t high = 0;
    int i = 0;
    while ((high += candidates[i]->freq) <= target) i++;
    PpmState* s = candidates[i];
    uint32_t low = high - s->freq;
    model_.SeeHit(c, e, s);
    return coder_.Decode(low, high);
  }
  model_.SeeEscape(c, e, scale, candidates, count);
  return coder_.Decode(total, scale);
}
