#pragma once
// The PPM context model (order up to 64, information inheritance, secondary
// escape estimation, binary contexts), without its coder. The decoder
// (ppm_model.h) and the packer's encoder drive the same model: they differ only
// in how a state is chosen (by the coder's count, or by the symbol to code), and
// both then call the same updates below, so the two sides can never drift apart.
//
// One symbol is coded like this:
//   - the current context has one state: BinaryProbability, then BinaryHit or
//     BinaryMiss with the interval [0, p) or [p, kBinaryScale);
//   - it has more: the states' frequencies partition [0, freqSum); the first
//     state is FirstStateHit, a later one LaterStateHit, the rest EscapeFromContext;
//   - after an escape the model goes down the suffixes to the first context with
//     unmasked states (StepToUnmaskedSuffix) and codes there with the escape
//     estimate of EstimateEscape over the unmasked states: SeeHit or SeeEscape;
//   - when a state is found, FinishSymbol updates the model.
//
// Damaged input only chooses which symbols are decoded, and a model built by
// these steps stays consistent whatever the symbols. Still, every reference the
// model follows where it relies on that consistency is checked against the heap
// (IsValid, HasValidStates, bounded searches): a failed check ends the symbol
// (the decoder returns -1) or restarts the model, so no input can make it read
// or write outside its memory.
#include <cstdint>
#include <cstring>

#include "unpack/ppm_allocator.h"

// One symbol seen in a context: 6 bytes inside the model's memory.
// The successor is a packed 32-bit field rather than 4 bytes copied with
// memcpy: a byte copy may alias any object, so after each one the compiler
// reloads the model's and the range decoder's members from memory; a field of
// this struct aliases only its own type.
struct PpmState {
  uint8_t symbol;
  uint8_t freq;
  uint32_t successor __attribute__((packed));  // a context, a text position, or 0

  uint32_t Successor() const { return successor; }
  void SetSuccessor(uint32_t v) { successor = v; }
};
static_assert(sizeof(PpmState) == 6 && alignof(PpmState) == 1);

// A context: one 12-byte unit. With one state, that state occupies the bytes of
// freqSum and states.
struct PpmContext {
  uint16_t stateCount;
  uint16_t freqSum;
  uint32_t states;  // (stateCount + 1) / 2 units of PpmState
  uint32_t suffix;  // the context one order lower, 0 for order 0

  PpmState* OneState() { return reinterpret_cast<PpmState*>(reinterpret_cast<uint8_t*>(this) + 2); }
};
static_assert(sizeof(PpmContext) == 12);

// Constant tables of the model.
struct PpmTables {
  uint8_t statesToSeeIndex[256];  // by unmasked state count - 1
  uint8_t statesToBinIndex[256];  // by the suffix's state count - 1
  uint8_t highBitFlag[256];       // 8 for symbols from 64 up
  uint8_t escapeStart[16];        // initial escape of a new state, by binary probability >> 10
};

constexpr PpmTables MakePpmTables() {
  PpmTables t{};
  // 0, 1, 2, then each next value one time more often than the one before
  // (3 once, 4 twice, 5 three times, ...).
  for (int i = 0; i < 3; i++) t.statesToSeeIndex[i] = static_cast<uint8_t>(i);
  int value = 3;
  int step = 1;
  int left = 1;
  for (int i = 3; i < 256; i++) {
    t.statesToSeeIndex[i] = static_cast<uint8_t>(value);
    if (--left == 0) {
      left = ++step;
      value++;
    }
  }
  for (int i = 0; i < 256; i++) {
    t.statesToBinIndex[i] = static_cast<uint8_t>(i == 0 ? 0 : i == 1 ? 2 : i < 11 ? 4 : 6);
    t.highBitFlag[i] = static_cast<uint8_t>(i < 64 ? 0 : 8);
  }
  const uint8_t escapeStart[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
  for (int i = 0; i < 16; i++) t.escapeStart[i] = escapeStart[i];
  return t;
}

inline constexpr PpmTables kPpmTables = MakePpmTables();
static_assert(kPpmTables.statesToSeeIndex[2] == 2 && kPpmTables.statesToSeeIndex[3] == 3);
static_assert(kPpmTables.statesToSeeIndex[4] == 4 && kPpmTables.statesToSeeIndex[5] == 4);
static_assert(kPpmTables.statesToSeeIndex[6] == 5 && kPpmTables.statesToSeeIndex[8] == 5);
static_assert(kPpmTables.statesToSeeIndex[233] == 23 && kPpmTables.statesToSeeIndex[234] == 24);
static_assert(kPpmTables.statesToSeeIndex[255] == 24);

// Secondary escape estimation: an adaptive estimate of the escape frequency.
struct SeeContext {
  uint16_t sum;
  uint8_t shift;
  uint8_t count;
};

class PpmContextModel {
 public:
  static constexpr int kMaxOrder = 64;
  static constexpr uint32_t kMaxFreq = 124;
  static constexpr uint32_t kBinaryScaleBits = 14;
  static constexpr uint32_t kBinaryScale = 1u << kBinaryScaleBits;
  static constexpr int kPeriodBits = 7;
  static constexpr uint32_t kInterval = 1u << kPeriodBits;

  PpmContextModel() = default;
  PpmContextModel(const PpmContextModel&) = delete;
  PpmContextModel& operator=(const PpmContextModel&) = delete;

  // Takes `megabytes` MiB of memory (keeping the current heap when it has that
  // size) and starts an empty model of the given order (2..64).
  void StartModel(int order, uint32_t megabytes);
  void FreeMemory() { allocator.Free(); }
  bool HoldsMemory() const { return allocator.AllocatedSize() != 0; }

  // ---- References ----
  uint8_t* Heap() const { return allocator.Base(); }
  PpmContext* Context(uint32_t ref) const { return reinterpret_cast<PpmContext*>(Heap() + ref); }
  PpmState* State(uint32_t ref) const { return reinterpret_cast<PpmState*>(Heap() + ref); }
  uint32_t RefOf(const void* p) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - Heap());
  }
  // Starts loading the memory at ref into the cache. The model's heap is far
  // larger than the cache and each symbol follows references from unit to unit,
  // so the decoder asks early for what the next steps will read (a reference
  // not yet known to be valid is fine: a prefetch never faults). It must be
  // inlined early: the compiler sees a call of it as having no effect (the
  // prefetch writes nothing) and deletes the call before it would inline it.
  [[gnu::always_inline]] void Prefetch(uint32_t ref) const {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(Heap()) + ref));
  }
  // A context or state-array reference is valid when it lies above the text
  // area and not above the heap end.
  bool IsValid(uint32_t ref) const { return ref > allocator.textPos && ref <= allocator.heapEnd; }
  // A state array that may be read: valid, and of a count that fits its units.
  bool HasValidStates(const PpmContext* c) const {
    return IsValid(c->states) && c->stateCount <= 256 && c->stateCount != 0;
  }

  // ---- Coding steps (see the top of this file) ----

  // The adaptive probability (of kBinaryScale) that the single state of c is
  // the symbol; nullptr when c has no valid suffix (damaged data).
  uint16_t* BinaryProbability(PpmContext* c) {
    hiBitsFlag = kPpmTables.highBitFlag[State(foundState)->symbol];
    if (!IsValid(c->suffix)) return nullptr;
    const PpmState* s = c->OneState();
    uint32_t suffixStates = Context(c->suffix)->stateCount;
    return &binaryProbs[(s->freq - 1) & 127][prevSuccess + kPpmTables.statesToBinIndex[(suffixStates - 1) & 255] +
                                              hiBitsFlag + 2 * kPpmTables.highBitFlag[s->symbol] +
                                              (runLength < 0 ? 32 : 0)];
  }
  void BinaryHit(PpmContext* c, uint16_t* probability) {
    PpmState* s = c->OneState();
    foundState = RefOf(s);
    if (s->freq < 128) s->freq++;
    uint32_t p = *probability;
    *probability = static_cast<uint16_t>(p + kInterval - Mean(p));
    prevSuccess = 1;
    runLength++;
  }
  void BinaryMiss(PpmContext* c, uint16_t* probability) {
    uint32_t p = static_cast<uint16_t>(*probability - Mean(*probability));
    *probability = static_cast<uint16_t>(p);
    initEscape = kPpmTables.escapeStart[p >> 10];
    maskedCount = 1;
    charMask[c->OneState()->symbol] = escapeCount;
    prevSuccess = 0;
    foundState = 0;
  }

  // The first state of c was coded; scale is c's freqSum before the update.
  void FirstStateHit(PpmContext* c, PpmState* first, uint32_t scale) {
    uint32_t freq = first->freq;
    prevSuccess = 2 * freq > scale ? 1 : 0;
    runLength += prevSuccess;
    first->freq = static_cast<uint8_t>(freq + 4);
    c->freqSum += 4;
    foundState = RefOf(first);
    if (freq + 4 > kMaxFreq) HalveFrequencies(c);
  }
  // State s (not the first) of c was coded.
  void LaterStateHit(PpmContext* c, PpmState* s) {
    prevSuccess = 0;
    foundState = RefOf(s);
    s->freq += 4;
    c->freqSum += 4;
    if (s[0].freq > s[-1].freq) {
      PpmState t = s[0];
      s[0] = s[-1];
      s[-1] = t;
      foundState = RefOf(s - 1);
      if (s[-1].freq > kMaxFreq) HalveFrequencies(c);
    }
  }
  // None of c's states was the symbol.
  void EscapeFromContext(PpmContext* c) {
    prevSuccess = 0;
    hiBitsFlag = kPpmTables.highBitFlag[State(foundState)->symbol];
    maskedCount = c->stateCount;
    const PpmState* s = State(c->states);
    for (int i = 0; i < c->stateCount; i++) charMask[s[i].symbol] = escapeCount;
    foundState = 0;
  }

  // After an escape: moves down the suffixes to the first context with states
  // that are not masked. False when a reference is not valid (damaged data).
  bool StepToUnmaskedSuffix() {
    PpmContext* c;
    do {
      orderFall++;
      currentContext = Context(currentContext)->suffix;
      if (!IsValid(currentContext)) return false;
      c = Context(currentContext);
    } while (c->stateCount == maskedCount);
    return true;
  }
  // The escape frequency for c with `unmasked` unmasked states, stored in
  // *escapeFreq; returns the estimator to update, or nullptr on damaged data.
  SeeContext* EstimateEscape(PpmContext* c, int unmasked, uint32_t* escapeFreq);
  // Whether state s is masked: its symbol was already excluded in a higher
  // context for the symbol being coded.
  bool IsMasked(const PpmState* s) const { return charMask[s->symbol] == escapeCount; }
  // The sum of the frequencies of c's unmasked states. The loop has no
  // data-dependent branch (whether a symbol is masked is random) and runs
  // over states that are known to be readable (HasValidStates).
  uint32_t SumUnmasked(const PpmContext* c) const {
    const PpmState* s = State(c->states);
    const PpmState* end = s + c->stateCount;
    const uint8_t masked = escapeCount;
    uint32_t sum = 0;
#pragma GCC unroll 2
    for (; s != end; s++) sum += s->freq & (0u - uint32_t(charMask[s->symbol] != masked));
    return sum;
  }
  // State s of c was coded after an escape, with estimator e.
  void SeeHit(PpmContext* c, SeeContext* e, PpmState* s) {
    if (e->shift < kPeriodBits && --e->count == 0) {
      e->sum = static_cast<uint16_t>(e->sum * 2);
      e->count = static_cast<uint8_t>(3 << e->shift);
      e->shift++;
    }
    foundState = RefOf(s);
    s->freq += 4;
    c->freqSum += 4;
    if (s->freq > kMaxFreq) HalveFrequencies(c);
    escapeCount++;
    runLength = initRunLength;
  }
  // Escape again after an escape: every state of c is masked now (marking
  // the ones masked before again changes nothing).
  void SeeEscape(PpmContext* c, SeeContext* e, uint32_t scale) {
    const PpmState* s = State(c->states);
    for (int i = 0; i < c->stateCount; i++) charMask[s[i].symbol] = escapeCount;
    e->sum = static_cast<uint16_t>(e->sum + scale);
    maskedCount = c->stateCount;
  }

  // After the symbol of foundState was coded: moves to the next context and
  // updates the model (restarting it when memory runs out).
  void FinishSymbol() {
    uint32_t successor = State(foundState)->Successor();
    if (orderFall == 0 && successor > allocator.textPos) {
      currentContext = maxContext = successor;
      return;
    }
    UpdateContexts();
    if (escapeCount == 0) {
      escapeCount = 1;
      std::memset(charMask, 0, sizeof(charMask));
    }
  }

  // ---- State ----
  UnitAllocator allocator;
  uint32_t currentContext = 0;
  uint32_t maxContext = 0;
  uint32_t foundState = 0;  // 0 after an escape
  int maskedCount = 0;
  int initEscape = 0;
  int orderFall = 0;
  int maxOrder = 0;
  int runLength = 0;
  int initRunLength = 0;
  uint8_t charMask[256] = {};
  uint8_t escapeCount = 0;
  uint8_t prevSuccess = 0;
  uint8_t hiBitsFlag = 0;
  uint16_t binaryProbs[128][64] = {};
  SeeContext seeContexts[25][16] = {};
  SeeContext dummySee = {};
  uint32_t memoryRestarts = 0;  // restarts after memory ran out (for tests and tuning)

 private:
  static uint32_t Mean(uint32_t p) { return (p + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

  void RestartModel();
  void RestartAfterFailure();
  void UpdateContexts();
  uint32_t BuildSuccessors(bool skip, PpmState* suffixState);
  void HalveFrequencies(PpmContext* c);
  PpmState* FindState(PpmContext* c, uint8_t symbol) const;
};
