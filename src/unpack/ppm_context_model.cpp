#include "unpack/ppm_context_model.h"

namespace {

constexpr uint16_t kBinaryEscapeInit[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

// The frequency-sum bytes of a context read as one little-endian 16-bit value,
// whatever the context holds there (a single state's symbol and frequency when
// it has one state): the inheritance of new states depends on exactly this value.
uint32_t FreqSumField(PpmContext* c) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c) + 2;
  return bytes[0] | (uint32_t(bytes[1]) << 8);
}

}  // namespace

void PpmContextModel::StartModel(int order, uint32_t megabytes) {
  allocator.Start(megabytes);
  escapeCount = 1;
  maxOrder = order;
  RestartModel();
  dummySee.shift = kPeriodBits;
}

void PpmContextModel::RestartModel() {
  std::memset(charMask, 0, sizeof(charMask));
  allocator.Init();
  initRunLength = -(maxOrder < 12 ? maxOrder : 12) - 1;

  // The order-0 context with every symbol seen once. The heap holds at least
  // 1 MiB, so these first allocations cannot fail.
  currentContext = maxContext = allocator.AllocContext();
  PpmContext* root = Context(currentContext);
  root->suffix = 0;
  orderFall = maxOrder;
  root->stateCount = 256;
  root->freqSum = 257;
  root->states = allocator.AllocUnits(128);
  PpmState* s = State(root->states);
  for (int symbol = 0; symbol < 256; symbol++) {
    s[symbol].symbol = static_cast<uint8_t>(symbol);
    s[symbol].freq = 1;
    s[symbol].SetSuccessor(0);
  }
  foundState = root->states;
  runLength = initRunLength;
  prevSuccess = 0;

  for (int i = 0; i < 128; i++) {
    for (int k = 0; k < 8; k++) {
      for (int m = 0; m < 64; m += 8) {
        binaryProbs[i][k + m] = static_cast<uint16_t>(kBinaryScale - kBinaryEscapeInit[k] / (i + 2));
      }
    }
  }
  for (int i = 0; i < 25; i++) {
    for (int k = 0; k < 16; k++) {
      seeContexts[i][k].shift = kPeriodBits - 4;
      seeContexts[i][k].sum = static_cast<uint16_t>((5 * i + 10) << seeContexts[i][k].shift);
      seeContexts[i][k].count = 4;
    }
  }
}

SeeContext* PpmContextModel::EstimateEscape(PpmContext* c, int unmasked, uint32_t* escapeFreq) {
  int n = c->stateCount;
  if (n == 256) {
    *escapeFreq = 1;
    return &dummySee;
  }
  if (unmasked < 1 || unmasked > 256 || !IsValid(c->suffix)) return nullptr;
  int suffixStates = Context(c->suffix)->stateCount;
  int column = (unmasked < suffixStates - n ? 1 : 0) + (c->freqSum < 11 * n ? 2 : 0) +
               (maskedCount > unmasked ? 4 : 0) + hiBitsFlag;
  SeeContext* e = &seeContexts[kPpmTables.statesToSeeIndex[unmasked - 1]][column];
  uint32_t mean = e->sum >> e->shift;
  e->sum = static_cast<uint16_t>(e->sum - mean);
  *escapeFreq = mean != 0 ? mean : 1;
  return e;
}

PpmState* PpmContextModel::FindState(PpmContext* c, uint8_t symbol) const {
  PpmState* s = State(c->states);
  PpmState* end = s + c->stateCount;
  for (; s != end; s++) {
    if (s->symbol == symbol) return s;
  }
  return nullptr;
}

// Scales the frequencies of c down by half when one has grown past kMaxFreq,
// dropping the states whose frequency falls to 0.
void PpmContextModel::HalveFrequencies(PpmContext* c) {
  int oldCount = c->stateCount;
  PpmState* s = State(c->states);

  // The found state moves to the front.
  uint32_t foundIndex = (foundState - c->states) / sizeof(PpmState);
  if (foundState < c->states || foundIndex >= uint32_t(oldCount)) foundIndex = 0;
  for (uint32_t i = foundIndex; i > 0; i--) {
    PpmState t = s[i];
    s[i] = s[i - 1];
    s[i - 1] = t;
  }
  s[0].freq += 4;
  c->freqSum += 4;

  int escapeFreq = c->freqSum - s[0].freq;
  int adder = orderFall != 0 ? 1 : 0;
  s[0].freq = static_cast<uint8_t>((s[0].freq + adder) >> 1);
  c->freqSum = s[0].freq;
  for (int i = 1; i < oldCount; i++) {
    escapeFreq -= s[i].freq;
    s[i].freq = static_cast<uint8_t>((s[i].freq + adder) >> 1);
    c->freqSum += s[i].freq;
    if (s[i].freq > s[i - 1].freq) {
      // Keep the array sorted: move the state down past every smaller one.
      PpmState moving = s[i];
      int j = i;
      do {
        s[j] = s[j - 1];
        j--;
      } while (j > 0 && moving.freq > s[j - 1].freq);
      s[j] = moving;
    }
  }

  if (s[oldCount - 1].freq == 0) {
    int zeros = 0;
    for (int i = oldCount - 1; i >= 0 && s[i].freq == 0; i--) zeros++;
    escapeFreq += zeros;
    c->stateCount = static_cast<uint16_t>(oldCount - zeros);
    if (c->stateCount == 1) {
      PpmState only = s[0];
      do {
        only.freq = static_cast<uint8_t>(only.freq - (only.freq >> 1));
        escapeFreq >>= 1;
      } while (escapeFreq > 1);
      allocator.FreeUnits(c->states, (oldCount + 1) >> 1);
      *c->OneState() = only;
      foundState = RefOf(c->OneState());
      return;
    }
  }

  escapeFreq -= escapeFreq >> 1;
  c->freqSum = static_cast<uint16_t>(c->freqSum + escapeFreq);
  uint32_t oldUnits = (oldCount + 1) >> 1;
  uint32_t newUnits = (c->stateCount + 1) >> 1;
  if (oldUnits != newUnits) c->states = allocator.ShrinkUnits(c->states, oldUnits, newUnits);
  foundState = c->states;
}

// Creates the contexts that the coded symbol leads to, from the current context
// down to the first suffix whose state for the symbol already has a context, and
// returns the highest of them; 0 when memory runs out (or on damaged data).
// With skip, the found state itself gets no new context (its successor is set by
// the caller). suffixState, when given, is the symbol's state in the current
// context's suffix.
uint32_t PpmContextModel::BuildSuccessors(bool skip, PpmState* suffixState) {
  uint32_t context = currentContext;
  uint8_t symbol = State(foundState)->symbol;
  uint32_t up = State(foundState)->Successor();
  PpmState* pending[kMaxOrder];
  int pendingCount = 0;

  bool walk = true;
  if (!skip) {
    pending[pendingCount++] = State(foundState);
    if (Context(context)->suffix == 0) walk = false;
  }
  while (walk) {
    PpmState* p;
    context = Context(context)->suffix;
    if (!IsValid(context)) return 0;
    if (suffixState != nullptr) {
      p = suffixState;
      suffixState = nullptr;
    } else {
      PpmContext* c = Context(context);
      if (c->stateCount == 1) {
        p = c->OneState();
      } else {
        p = HasValidStates(c) ? FindState(c, symbol) : nullptr;
        if (p == nullptr) return 0;
      }
    }
    if (p->Successor() != up) {
      context = p->Successor();
      break;
    }
    if (pendingCount == kMaxOrder) return 0;
    pending[pendingCount++] = p;
    if (Context(context)->suffix == 0) break;
  }
  if (pendingCount == 0) return context;

  // The new contexts start with one state: the symbol that followed in the text.
  if (!IsValid(context) || up > allocator.heapEnd) return 0;
  PpmContext* c = Context(context);
  PpmState upState;
  upState.symbol = Heap()[up];
  upState.SetSuccessor(up + 1);
  if (c->stateCount != 1) {
    PpmState* q = HasValidStates(c) ? FindState(c, upState.symbol) : nullptr;
    if (q == nullptr) return 0;
    uint32_t cf = q->freq - 1u;
    uint32_t s0 = c->freqSum - c->stateCount - cf;
    // Only damaged data gets here with nothing to divide by.
    if (2 * cf > s0 && s0 == 0) return 0;
    upState.freq = static_cast<uint8_t>(
        1 + (2 * cf <= s0 ? (5 * cf > s0 ? 1 : 0) : (2 * cf + 3 * s0 - 1) / (2 * s0)));
  } else {
    upState.freq = c->OneState()->freq;
  }

  while (pendingCount > 0) {
    uint32_t child = allocator.AllocContext();
    if (child == 0) return 0;
    PpmContext* created = Context(child);
    created->stateCount = 1;
    *created->OneState() = upState;
    created->suffix = context;
    pending[--pendingCount]->SetSuccessor(child);
    context = child;
  }
  return context;
}

// After a symbol was coded in the current context: inherits its statistics into
// the higher-order contexts that escaped, adds it there, and moves up.
void PpmContextModel::UpdateContexts() {
  const PpmState fs = *State(foundState);
  uint32_t fsSuccessor = fs.Successor();
  PpmContext* current = Context(currentContext);

  // The symbol's state in the suffix gains a little too.
  PpmState* suffixState = nullptr;
  if (fs.freq < kMaxFreq / 4 && current->suffix != 0) {
    if (!IsValid(current->suffix)) return RestartAfterFailure();
    PpmContext* c = Context(current->suffix);
    if (c->stateCount != 1) {
      if (!HasValidStates(c)) return RestartAfterFailure();
      PpmState* p = FindState(c, fs.symbol);
      if (p == nullptr) return RestartAfterFailure();
      if (p != State(c->states) && p[0].freq >= p[-1].freq) {
        PpmState t = p[0];
        p[0] = p[-1];
        p[-1] = t;
        p--;
      }
      if (p->freq < kMaxFreq - 9) {
        p->freq += 2;
        c->freqSum += 2;
      }
      suffixState = p;
    } else {
      suffixState = c->OneState();
      if (suffixState->freq < 32) suffixState->freq++;
    }
  }

  if (orderFall == 0) {
    uint32_t successor = BuildSuccessors(true, suffixState);
    State(foundState)->SetSuccessor(successor);
    currentContext = maxContext = successor;
    if (successor == 0) RestartAfterFailure();
    return;
  }

  Heap()[allocator.textPos++] = fs.symbol;
  uint32_t successor = allocator.textPos;
  if (allocator.textPos >= allocator.unitsStart) return RestartAfterFailure();

  if (fsSuccessor != 0) {
    if (fsSuccessor <= allocator.textPos) {
      fsSuccessor = BuildSuccessors(false, suffixState);
      if (fsSuccessor == 0) return RestartAfterFailure();
    }
    if (--orderFall == 0) {
      successor = fsSuccessor;
      if (maxContext != currentContext) allocator.textPos--;
    }
  } else {
    State(foundState)->SetSuccessor(successor);
    fsSuccessor = currentContext;
  }

  uint32_t ns = current->stateCount;
  uint32_t s0 = FreqSumField(current) - ns - (fs.freq - 1u);
  int steps = 0;
  for (uint32_t ref = maxContext; ref != currentContext; ref = Context(ref)->suffix) {
    if (!IsValid(ref) || ++steps > kMaxOrder) return RestartAfterFailure();
    PpmContext* pc = Context(ref);
    uint32_t m = pc->stateCount;
    if (m != 1) {
      if (!HasValidStates(pc)) return RestartAfterFailure();
      if ((m & 1) == 0) {
        uint32_t grown = allocator.GrowUnits(pc->states, m >> 1);
        if (grown == 0) return RestartAfterFailure();
        pc->states = grown;
      }
      pc->freqSum += (2 * m < ns ? 1 : 0) + (4 * m <= ns && pc->freqSum <= 8 * m ? 2 : 0);
    } else {
      uint32_t unit = allocator.AllocUnits(1);
      if (unit == 0) return RestartAfterFailure();
      PpmState* only = State(unit);
      *only = *pc->OneState();
      pc->states = unit;
      only->freq = only->freq < kMaxFreq / 4 - 1 ? static_cast<uint8_t>(only->freq * 2) : kMaxFreq - 4;
      pc->freqSum = static_cast<uint16_t>(only->freq + initEscape + (ns > 3 ? 1 : 0));
    }

    uint32_t cf = 2 * fs.freq * (pc->freqSum + 6u);
    uint32_t sf = s0 + pc->freqSum;
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      pc->freqSum += 3;
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      pc->freqSum = static_cast<uint16_t>(pc->freqSum + cf);
    }
    PpmState* added = State(pc->states) + m;
    added->symbol = fs.symbol;
    added->freq = static_cast<uint8_t>(cf);
    added->SetSuccessor(successor);
    pc->stateCount = static_cast<uint16_t>(m + 1);
  }
  maxContext = currentContext = fsSuccessor;
}

// Memory ran out (or a damaged stream led the model astray): start afresh with
// the same memory and order. escapeCount 0 makes FinishSymbol clear the masks.
void PpmContextModel::RestartAfterFailure() {
  memoryRestarts++;
  RestartModel();
  escapeCount = 0;
}
