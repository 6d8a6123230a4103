#include "kovpack/lz_encoder.h"

#include <algorithm>
#include <cstring>

#include "kovpack/bit_writer.h"
#include "kovpack/huffman_encoder.h"
#include "kovpack/lz_parser.h"
#include "kovpack/lz_prices.h"
#include "kovpack/lz_table_writer.h"
#include "kovpack/lz_tokens.h"

namespace kovpack {

using namespace lz;

namespace {

// Input is parsed in units; consecutive units share a block (one table set)
// while that is cheaper than giving the new unit its own tables.
constexpr uint32_t kUnitSize = 16 * 1024;
constexpr uint32_t kMaxUnitsPerBlock = 128;
// Large files are taken in pieces so that the history buffer stays bounded.
constexpr size_t kPieceSize = 32u << 20;
constexpr size_t kMaxBuffer = 64u << 20;
// Bits of a new-table marker: the block-end code, one bit and the padding.
constexpr uint64_t kMarkerBits = 16;

ParserSettings SettingsForLevel(int level) {
  switch (std::clamp(level, LzEncoder::kFastest, LzEncoder::kBest)) {
    case 1:
      return {ParseMode::Greedy, MatchFinder::Kind::HashChain, 4, 32};
    case 2:
      return {ParseMode::Lazy, MatchFinder::Kind::HashChain, 16, 64};
    case 3:
      return {ParseMode::Lazy, MatchFinder::Kind::HashChain, 64, 128};
    case 4:
      return {ParseMode::Optimal, MatchFinder::Kind::BinaryTree, 32, 128};
    default:
      return {ParseMode::Optimal, MatchFinder::Kind::BinaryTree, 128, 258};
  }
}

struct Block {
  std::vector<Token> tokens;
  SymbolStats stats;
  TableLengths lengths{};  // built from stats
  uint64_t cost = 0;       // bits of the block with its own table set
  uint32_t units = 0;

  bool empty() const { return units == 0; }
  void Clear() {
    tokens.clear();
    stats = SymbolStats();
    lengths = TableLengths{};
    cost = 0;
    units = 0;
  }
};

// The codes of one table set.
struct TableCodes {
  std::vector<uint32_t> codes;
  std::vector<uint8_t> lengths;

  explicit TableCodes(const TableLengths& all) : lengths(all.begin(), all.end()) {
    codes.resize(lengths.size());
    auto assign = [&](int offset, int count) {
      std::vector<uint8_t> part(lengths.begin() + offset, lengths.begin() + offset + count);
      std::vector<uint32_t> partCodes = BuildCanonicalCodes(part);
      std::copy(partCodes.begin(), partCodes.end(), codes.begin() + offset);
    };
    assign(0, kMainSymbols);
    assign(kDistanceOffset, kDistanceSymbols);
    assign(kLowOffset, kLowSymbols);
    assign(kRepeatLengthOffset, kRepeatLengthSymbols);
  }
  void Write(BitWriter& out, int index) const { out.Write(codes[size_t(index)], lengths[size_t(index)]); }
};

void WriteToken(BitWriter& out, const TableCodes& table, const Token& token) {
  CodedToken coded = CodeToken(token);
  table.Write(out, coded.mainSymbol);
  out.Write(coded.mainExtraValue, int(coded.mainExtraBits));
  if (coded.distanceSlot >= 0) table.Write(out, kDistanceOffset + coded.distanceSlot);
  if (coded.repeatLengthSlot >= 0) table.Write(out, kRepeatLengthOffset + coded.repeatLengthSlot);
  out.Write(coded.secondExtraValue, int(coded.secondExtraBits));
  if (coded.lowSymbol >= 0) table.Write(out, kLowOffset + coded.lowSymbol);
}

}  // namespace

struct LzEncoder::State {
  explicit State(int level) : parser(SettingsForLevel(level)), twoPasses(level >= LzEncoder::kBest) {}

  Parser parser;
  bool twoPasses;  // optimal parsing twice per unit, the second time with its own costs
  Prices prices;
  bool pricesFromData = false;
  std::vector<uint8_t> buffer;  // earlier files of the solid stream, then the current one
  CoderState coder;
  // The decoder's table set: its lengths, and whether it holds one it will use.
  TableLengths tableLengths{};
  bool tablesValid = false;
  Statistics statistics;
  // The filter records of the file being encoded.
  const std::vector<FilterMark>* filterMarks = nullptr;
  // Whether the last file encoded started a new stream.
  bool lastFileStartedStream = false;

  void ResetStream() {
    parser.Reset();  // while the buffer still holds what was entered
    buffer.clear();
    parser.SetBuffer(buffer.data(), 0);
    coder = CoderState();
    tableLengths = TableLengths{};
    tablesValid = false;
    prices.SetDefaults();
    pricesFromData = false;
  }

  // Appends bytes to the history, first dropping whole windows of old history
  // when the buffer would grow too large. Returns the position of the first byte.
  uint32_t Append(const uint8_t* data, size_t size) {
    if (buffer.size() + size > kMaxBuffer && buffer.size() > kWindowSize) {
      size_t delta = (buffer.size() - kWindowSize) / kWindowSize * kWindowSize;
      buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(delta));
      parser.Rebase(uint32_t(delta));
    }
    uint32_t start = uint32_t(buffer.size());
    buffer.insert(buffer.end(), data, data + size);
    parser.SetBuffer(buffer.data(), buffer.size());
    return start;
  }

  uint64_t BlockCost(const SymbolStats& stats, const TableLengths& lengths) const {
    return CodedBits(lengths, stats) + WriteTableSet(nullptr, lengths, tableLengths) + kMarkerBits;
  }

  // Adds the unit to the block, unless it is cheaper to start a new block with
  // it: then returns false and leaves the block as it is.
  bool Join(Block& block, const std::vector<Token>& tokens, const SymbolStats& unit) const {
    SymbolStats merged = block.stats;
    merged.Add(unit);
    TableLengths mergedLengths = BuildTableLengths(merged);
    uint64_t together = BlockCost(merged, mergedLengths);
    if (!block.empty()) {
      if (block.units >= kMaxUnitsPerBlock) return false;
      uint64_t apart = block.cost + BlockCost(unit, BuildTableLengths(unit));
      if (apart < together) return false;
    }
    block.tokens.insert(block.tokens.end(), tokens.begin(), tokens.end());
    block.stats = merged;
    block.lengths = mergedLengths;
    block.cost = together;
    block.units++;
    return true;
  }

  // Writes a block: with the decoder's current tables when they cover it and
  // cost no more, else after a new table set fitted to the block alone. (A
  // table that also gave codes to what the blocks before used, so that later
  // blocks could keep it, made the Wine DLLs of bench/installers.sh 0.2%
  // larger as one solid LZ stream and their headers 0.3%.)
  void EmitBlock(BitWriter& out, const Block& block, bool tablesExpectedFirst) {
    TableLengths fresh = block.empty() ? BuildTableLengths(block.stats) : block.lengths;
    uint64_t freshBits = CodedBits(fresh, block.stats) + WriteTableSet(nullptr, fresh, tableLengths) +
                         (tablesExpectedFirst ? 0 : kMarkerBits);

    bool canReuse = tablesValid && !tablesExpectedFirst && CoversAll(tableLengths, block.stats);
    if (!canReuse || CodedBits(tableLengths, block.stats) > freshBits) {
      if (!tablesExpectedFirst) {
        TableCodes current(tableLengths);
        current.Write(out, kBlockEnd);
        out.Write(1, 1);  // a new table set follows
      }
      out.AlignToByte();
      WriteTableSet(&out, fresh, tableLengths);
      statistics.tableSets++;
      tableLengths = fresh;
      tablesValid = true;
    }
    TableCodes table(tableLengths);
    for (const Token& token : block.tokens) {
      if (token.kind == TokenKind::Filter) {
        table.Write(out, kFilterRecord);
        for (uint8_t b : (*filterMarks)[token.distance].record) out.Write(b, 8);
      } else {
        WriteToken(out, table, token);
        Count(token);
      }
    }
  }

  void Count(const Token& token) {
    switch (token.kind) {
      case TokenKind::Literal: statistics.literals++; break;
      case TokenKind::RepeatLast: statistics.repeatLastMatches++; break;
      case TokenKind::Repeat: statistics.repeatMatches++; break;
      case TokenKind::Short: statistics.shortMatches++; break;
      case TokenKind::Long: statistics.longMatches++; break;
      case TokenKind::Filter: break;
    }
  }

  std::vector<uint8_t> EncodeFile(const uint8_t* data, size_t size, bool continueSolid,
                                  const std::vector<FilterMark>& marks) {
    if (!continueSolid) ResetStream();
    lastFileStartedStream = !continueSolid;
    filterMarks = &marks;
    size_t nextMark = 0;
    // The decoder reads a table set before anything else unless it keeps one
    // from the previous file of a solid stream.
    bool tablesExpectedFirst = !tablesValid;
    BitWriter out;
    Block block;
    std::vector<Token> unitTokens;

    for (size_t offset = 0; offset < size;) {
      size_t pieceSize = std::min(size - offset, kPieceSize);
      uint32_t pos = Append(data + offset, pieceSize);
      const uint32_t fileStart = pos - uint32_t(offset);  // buffer position of the file's first byte
      uint32_t end = pos + uint32_t(pieceSize);
      offset += pieceSize;
      while (pos < end) {
        unitTokens.clear();
        // Filter records due here come first; no token crosses the next one.
        for (; nextMark < marks.size() && fileStart + marks[nextMark].position <= pos; nextMark++) {
          Token filter;
          filter.kind = TokenKind::Filter;
          filter.length = 0;
          filter.distance = uint32_t(nextMark);
          unitTokens.push_back(filter);
        }
        uint32_t limit = end;
        if (nextMark < marks.size() && fileStart + marks[nextMark].position < end)
          limit = fileStart + uint32_t(marks[nextMark].position);
        uint32_t unitEnd = std::min(pos + kUnitSize, limit);
        if (!pricesFromData) {
          uint32_t counts[256] = {};
          for (uint32_t i = pos; i < unitEnd; i++) counts[buffer[i]]++;
          prices.SetLiteralsFromHistogram(counts);
        }
        const uint32_t unitStart = pos;
        const CoderState before = coder;
        const size_t filterTokens = unitTokens.size();
        uint32_t reached = parser.Parse(unitStart, unitEnd, limit, prices, coder, unitTokens);
        SymbolStats unitStats;
        for (const Token& token : unitTokens) unitStats.Add(token);
        // The same bytes once more, priced by the tables the counts would give.
        auto parseAgain = [&](const SymbolStats& costsFrom) {
          Prices again;
          again.SetFromLengths(BuildTableLengths(costsFrom));
          coder = before;
          unitTokens.resize(filterTokens);
          reached = parser.ParseAgain(unitStart, unitEnd, limit, again, coder, unitTokens);
          unitStats = SymbolStats();
          for (const Token& token : unitTokens) unitStats.Add(token);
        };
        const bool canParseAgain = twoPasses && parser.CanParseAgain();
        if (canParseAgain) {
          // With the costs this unit's own choices imply in the block.
          SymbolStats trial = block.stats;
          trial.Add(unitStats);
          parseAgain(trial);
        }

        if (!Join(block, unitTokens, unitStats)) {
          EmitBlock(out, block, tablesExpectedFirst);
          tablesExpectedFirst = false;
          block.Clear();
          // The unit starts a block of its own: it was priced for the block
          // before, so once more with its own costs (on the Wine DLLs of
          // bench/installers.sh as one solid LZ stream 0.1% smaller).
          if (canParseAgain) parseAgain(SymbolStats(unitStats));
          Join(block, unitTokens, unitStats);
        }
        pos = reached;
        prices.SetFromLengths(block.lengths);
        pricesFromData = true;
      }
    }
    if (!block.empty() || tablesExpectedFirst) EmitBlock(out, block, tablesExpectedFirst);

    // End of the file's data, keeping the tables for a following solid file.
    TableCodes table(tableLengths);
    table.Write(out, kBlockEnd);
    out.Write(0, 1);
    out.Write(0, 1);
    tablesValid = true;
    return out.Finish();
  }
};

void LzEncoder::SkipFile(const uint8_t* data, size_t size, bool continueSolid) {
  State& s = *state_;
  if (!continueSolid) s.ResetStream();
  for (size_t offset = 0; offset < size;) {
    size_t pieceSize = std::min(size - offset, kPieceSize);
    uint32_t pos = s.Append(data + offset, pieceSize);
    s.parser.Skip(pos, uint32_t(pieceSize));
    offset += pieceSize;
  }
  s.tablesValid = false;
}

bool LzEncoder::DecoderKeepsTables() const { return state_->tablesValid; }

std::vector<uint8_t> LzEncoder::EndTablesMarkerBytes() const {
  BitWriter out;
  TableCodes(state_->tableLengths).Write(out, kBlockEnd);
  out.Write(1, 1);
  return out.Finish();
}

std::vector<uint8_t> LzEncoder::EndTablesMarker() {
  std::vector<uint8_t> bytes = EndTablesMarkerBytes();
  state_->tablesValid = false;
  return bytes;
}

struct LzEncoder::Mark::Saved {
  CoderState coder;
  TableLengths tableLengths;
  bool tablesValid;
  Prices prices;
  bool pricesFromData;
  Statistics statistics;
};

LzEncoder::Mark LzEncoder::MarkState() const {
  const State& s = *state_;
  return {std::make_shared<const Mark::Saved>(
      Mark::Saved{s.coder, s.tableLengths, s.tablesValid, s.prices, s.pricesFromData, s.statistics})};
}

void LzEncoder::UndoFile(const Mark& mark, const uint8_t* data, size_t size) {
  State& s = *state_;
  const Mark::Saved& saved = *mark.saved;
  s.statistics = saved.statistics;
  if (s.lastFileStartedStream) {
    // What a new stream starts with; the history keeps the file.
    s.coder = CoderState();
    s.tableLengths = TableLengths{};
    s.prices.SetDefaults();
    s.pricesFromData = false;
  } else {
    s.coder = saved.coder;
    s.tableLengths = saved.tableLengths;
    s.prices = saved.prices;
    s.pricesFromData = saved.pricesFromData;
  }
  s.tablesValid = false;
  // The file ends the history, as its filtered form when filters were used;
  // the other coder's decoder leaves the file's own bytes in its window. The
  // match finder keeps the positions it entered: what it finds is always
  // checked against the bytes, so it stays correct, if less thorough.
  size_t kept = std::min(size, s.buffer.size());
  uint8_t* tail = s.buffer.data() + (s.buffer.size() - kept);
  const uint8_t* own = data + (size - kept);
  if (kept != 0 && std::memcmp(tail, own, kept) != 0) std::memcpy(tail, own, kept);
}

LzEncoder::LzEncoder(int level) : state_(std::make_unique<State>(level)) { state_->ResetStream(); }

LzEncoder::~LzEncoder() = default;

const LzEncoder::Statistics& LzEncoder::statistics() const { return state_->statistics; }

std::vector<uint8_t> LzEncoder::EncodeFile(const uint8_t* data, size_t size, bool continueSolid) {
  return state_->EncodeFile(data, size, continueSolid, {});
}

std::vector<uint8_t> LzEncoder::EncodeFile(const uint8_t* data, size_t size, bool continueSolid,
                                           const std::vector<FilterMark>& filters) {
  return state_->EncodeFile(data, size, continueSolid, filters);
}

}  // namespace kovpack
