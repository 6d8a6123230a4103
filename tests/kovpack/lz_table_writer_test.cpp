// The packer's LZ table sets as the module's decoder reads them: each coded
// plain or as changes to the set before, with runs of zeros and of copies
// wherever the writer finds they pay, up to the last of the 404 lengths.
#include "kovpack/lz_table_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/lz_test_support.h"

namespace kovpack::lz {
namespace {

using Bytes = std::vector<uint8_t>;

// Lengths for these symbol counts: main symbols by index, and the first
// `distanceSlots` distance slots, low-distance and repeat-length symbols.
TableLengths LengthsFor(const std::vector<std::pair<int, uint32_t>>& mainCounts, int otherSymbols) {
  SymbolStats stats;
  for (const auto& [symbol, count] : mainCounts) stats.main[symbol] += count;
  for (int i = 0; i < otherSymbols; i++) {
    stats.distance[i % kDistanceSymbols] += uint32_t(1 + i % 5);
    stats.low[i % kLowSymbols] += uint32_t(1 + i % 3);
    stats.repeatLength[i % kRepeatLengthSymbols] += 1;
  }
  return BuildTableLengths(stats);
}

// The writer's table set, bit by bit into the test's stream, whose symbols
// then take the codes of those lengths.
void AppendTableSet(StreamBuilder& stream, const TableLengths& lengths, const TableLengths& previous) {
  stream.AlignToByte();
  BitWriter out;
  uint64_t bits = WriteTableSet(&out, lengths, previous);
  Bytes bytes = out.Finish();
  for (uint64_t i = 0; i < bits; i++) stream.Bits((bytes[i / 8] >> (7 - i % 8)) & 1, 1);
  stream.UseTables(std::vector<uint8_t>(lengths.begin(), lengths.end()));
}

TEST(LzTableWriter, TableSetsReadBackAsWritten) {
  std::vector<std::pair<int, uint32_t>> few = {{'A', 5}, {'B', 3}, {kBlockEnd, 1}};
  std::vector<std::pair<int, uint32_t>> every;
  for (int s = 0; s < kMainSymbols; s++) every.push_back({s, 1});
  std::vector<std::pair<int, uint32_t>> everyChanged = every;
  everyChanged.push_back({'A', 40});
  everyChanged.push_back({kFirstLong, 9});
  const struct {
    const char* name;
    TableLengths lengths;
  } sets[] = {
      {"few symbols: long runs of zeros to the end", LengthsFor(few, 0)},
      {"every symbol: long runs of one length from the first", LengthsFor(every, 400)},
      {"a few lengths changed", LengthsFor(everyChanged, 400)},
      {"the same again", LengthsFor(everyChanged, 400)},
      {"few symbols again", LengthsFor(few, 3)},
  };
  StreamBuilder stream;
  TableLengths previous{};  // what the decoder holds at the start of a stream
  std::string expected;
  for (size_t i = 0; i < std::size(sets); i++) {
    if (i > 0) stream.NewTablesMarker();
    AppendTableSet(stream, sets[i].lengths, previous);
    previous = sets[i].lengths;
    for (char c : std::string(i % 2 ? "BAAB" : "ABBA")) {
      stream.Symbol(0, c);
      expected.push_back(c);
    }
  }
  stream.EndOfFile();
  MemoryDecoder decoder;
  Bytes decoded = decoder.Decode(stream.Finish(), expected.size(), false);
  EXPECT_EQ(std::string(decoded.begin(), decoded.end()), expected);
}

}  // namespace
}  // namespace kovpack::lz
