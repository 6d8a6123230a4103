#include "kovpack/lz_table_writer.h"

#include <cstdint>
#include <vector>

#include "kovpack/huffman_encoder.h"

namespace kovpack::lz {

namespace {

template <size_t N>
void BuildPart(const uint32_t (&counts)[N], uint8_t* out) {
  std::vector<uint32_t> frequencies(counts, counts + N);
  std::vector<uint8_t> lengths = BuildCodeLengths(frequencies, kMaxCodeLength);
  for (size_t i = 0; i < N; i++) out[i] = lengths[i];
}

template <size_t N>
bool Covers(const uint8_t* lengths, const uint32_t (&counts)[N]) {
  for (size_t i = 0; i < N; i++)
    if (counts[i] != 0 && lengths[i] == 0) return false;
  return true;
}

template <size_t N>
uint64_t Bits(const uint8_t* lengths, const uint32_t (&counts)[N]) {
  uint64_t bits = 0;
  for (size_t i = 0; i < N; i++) bits += uint64_t(counts[i]) * lengths[i];
  return bits;
}

// One symbol of the length code with its extra bits.
struct LengthCodeItem {
  uint8_t symbol;
  uint8_t extraBits;
  uint8_t extraValue;
};

// Runs of three or more zeros become symbols 18/19; runs of three or more
// copies of the length just before become 16/17; everything else is one
// symbol, the change from the previous length modulo 16.
std::vector<LengthCodeItem> RunLengthCode(const TableLengths& lengths, const TableLengths& previous) {
  std::vector<LengthCodeItem> items;
  size_t i = 0;
  const size_t n = lengths.size();
  while (i < n) {
    uint8_t value = lengths[i];
    bool canRepeat = value == 0 || i > 0 && lengths[i - 1] == value;
    size_t run = 0;
    if (canRepeat)
      while (i + run < n && lengths[i + run] == value) run++;
    if (run >= 3) {
      uint8_t shortSymbol = value == 0 ? 18 : 16;
      while (run >= 3) {
        size_t take = run < 138 ? run : 138;
        if (take <= 10) items.push_back({shortSymbol, 3, uint8_t(take - 3)});
        else items.push_back({uint8_t(shortSymbol + 1), 7, uint8_t(take - 11)});
        i += take;
        run -= take;
      }
      continue;
    }
    items.push_back({uint8_t((value - previous[i]) & 15), 0, 0});
    i++;
  }
  return items;
}

// The cheapest items for the lengths when each length-code symbol costs
// symbolBits[symbol] bits (a shortest path over the 404 positions): a run
// symbol pays only where it is cheaper than the changes it stands for, which
// in a table coded as changes are often single short codes for "no change".
std::vector<LengthCodeItem> CheapestItems(const TableLengths& lengths, const TableLengths& previous,
                                          const uint32_t (&symbolBits)[kCodeLengthSymbols]) {
  const size_t n = lengths.size();
  std::vector<uint64_t> cost(n + 1, UINT64_MAX);
  std::vector<LengthCodeItem> choice(n + 1);
  std::vector<size_t> from(n + 1, 0);
  cost[0] = 0;
  auto relax = [&](size_t i, size_t to, LengthCodeItem item) {
    uint64_t c = cost[i] + symbolBits[item.symbol] + item.extraBits;
    if (c < cost[to]) {
      cost[to] = c;
      choice[to] = item;
      from[to] = i;
    }
  };
  for (size_t i = 0; i < n; i++) {
    if (cost[i] == UINT64_MAX) continue;
    relax(i, i + 1, {uint8_t((lengths[i] - previous[i]) & 15), 0, 0});
    // Runs of zeros (18, 19) and of copies of the length before (16, 17).
    for (uint8_t zeros : {uint8_t(18), uint8_t(16)}) {
      bool copies = zeros == 16;
      if (copies ? i == 0 : lengths[i] != 0) continue;
      uint8_t value = copies ? lengths[i - 1] : 0;
      for (size_t run = 1; run <= 138 && i + run <= n && lengths[i + run - 1] == value; run++) {
        if (run >= 3 && run <= 10) relax(i, i + run, {zeros, 3, uint8_t(run - 3)});
        if (run >= 11) relax(i, i + run, {uint8_t(zeros + 1), 7, uint8_t(run - 11)});
      }
    }
  }
  std::vector<LengthCodeItem> items;
  for (size_t i = n; i > 0; i = from[i]) items.push_back(choice[i]);
  return {items.rbegin(), items.rend()};
}

// The code lengths of the length code that fits the items.
std::vector<uint8_t> LengthCodeFor(const std::vector<LengthCodeItem>& items) {
  std::vector<uint32_t> frequencies(kCodeLengthSymbols, 0);
  for (const LengthCodeItem& item : items) frequencies[item.symbol]++;
  return BuildCodeLengths(frequencies, kMaxCodeLength);
}

uint64_t WriteItems(BitWriter* out, const std::vector<LengthCodeItem>& items, bool changesFromPrevious) {
  std::vector<uint8_t> codeLengths = LengthCodeFor(items);
  std::vector<uint32_t> codes = BuildCanonicalCodes(codeLengths);

  BitWriter counter;
  BitWriter& w = out != nullptr ? *out : counter;
  uint64_t start = w.BitCount();
  w.Write(0, 1);  // an LZ block
  w.Write(changesFromPrevious ? 1 : 0, 1);
  // The 20 lengths in 4 bits each; 15 escapes a length of 15 (then 0) or a run
  // of 3..17 zeros (then the run length − 2).
  for (int i = 0; i < kCodeLengthSymbols;) {
    uint8_t length = codeLengths[size_t(i)];
    if (length == 0) {
      int run = 0;
      while (i + run < kCodeLengthSymbols && codeLengths[size_t(i + run)] == 0 && run < 17) run++;
      if (run >= 3) {
        w.Write(15, 4);
        w.Write(uint32_t(run - 2), 4);
        i += run;
        continue;
      }
    }
    if (length == 15) {
      w.Write(15, 4);
      w.Write(0, 4);
    } else {
      w.Write(length, 4);
    }
    i++;
  }
  for (const LengthCodeItem& item : items) {
    w.Write(codes[item.symbol], codeLengths[item.symbol]);
    w.Write(item.extraValue, item.extraBits);
  }
  return w.BitCount() - start;
}

// The lengths as items: the greedy runs, then twice the cheapest items under
// the length code the items before gave, keeping whichever codes shortest.
uint64_t WriteWithPrevious(BitWriter* out, const TableLengths& lengths, const TableLengths& previous,
                           bool changesFromPrevious) {
  std::vector<LengthCodeItem> best = RunLengthCode(lengths, previous);
  uint64_t bestBits = WriteItems(nullptr, best, changesFromPrevious);
  std::vector<LengthCodeItem> items = best;
  for (int round = 0; round < 2; round++) {
    std::vector<uint8_t> codeLengths = LengthCodeFor(items);
    uint32_t symbolBits[kCodeLengthSymbols];
    // A symbol the code lacks would need a longer code: priced at the longest.
    for (int s = 0; s < kCodeLengthSymbols; s++) symbolBits[s] = codeLengths[size_t(s)] != 0 ? codeLengths[size_t(s)] : 15;
    items = CheapestItems(lengths, previous, symbolBits);
    uint64_t bits = WriteItems(nullptr, items, changesFromPrevious);
    if (bits < bestBits) {
      best = items;
      bestBits = bits;
    }
  }
  if (out != nullptr) WriteItems(out, best, changesFromPrevious);
  return bestBits;
}

}  // namespace

TableLengths BuildTableLengths(const SymbolStats& stats) {
  SymbolStats withEnd = stats;
  if (withEnd.main[kBlockEnd] == 0) withEnd.main[kBlockEnd] = 1;
  TableLengths lengths{};
  BuildPart(withEnd.main, lengths.data());
  BuildPart(withEnd.distance, lengths.data() + kDistanceOffset);
  BuildPart(withEnd.low, lengths.data() + kLowOffset);
  BuildPart(withEnd.repeatLength, lengths.data() + kRepeatLengthOffset);
  return lengths;
}

bool CoversAll(const TableLengths& lengths, const SymbolStats& stats) {
  return Covers(lengths.data(), stats.main) && Covers(lengths.data() + kDistanceOffset, stats.distance) &&
         Covers(lengths.data() + kLowOffset, stats.low) &&
         Covers(lengths.data() + kRepeatLengthOffset, stats.repeatLength);
}

uint64_t CodedBits(const TableLengths& lengths, const SymbolStats& stats) {
  return Bits(lengths.data(), stats.main) + Bits(lengths.data() + kDistanceOffset, stats.distance) +
         Bits(lengths.data() + kLowOffset, stats.low) +
         Bits(lengths.data() + kRepeatLengthOffset, stats.repeatLength) + stats.extraBits;
}

uint64_t WriteTableSet(BitWriter* out, const TableLengths& lengths, const TableLengths& previous) {
  static const TableLengths kNone{};
  uint64_t plainBits = WriteWithPrevious(nullptr, lengths, kNone, false);
  uint64_t changeBits = WriteWithPrevious(nullptr, lengths, previous, true);
  if (out == nullptr) return plainBits < changeBits ? plainBits : changeBits;
  if (plainBits <= changeBits) return WriteWithPrevious(out, lengths, kNone, false);
  return WriteWithPrevious(out, lengths, previous, true);
}

}  // namespace kovpack::lz
