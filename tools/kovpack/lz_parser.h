#pragma once
// Turns bytes into tokens. Three strategies: greedy (take the best choice at
// each position), lazy (also look one byte ahead) and optimal (the cheapest
// path through a few thousand bytes by the current bit costs, keeping the
// recent distances of each path).
#include <cstdint>
#include <vector>

#include "kovpack/lz_match_finder.h"
#include "kovpack/lz_prices.h"
#include "kovpack/lz_tokens.h"

namespace kovpack::lz {

enum class ParseMode { Greedy, Lazy, Optimal };

struct ParserSettings {
  ParseMode mode;
  MatchFinder::Kind finder;
  int depth;  // candidates the match finder examines per position
  uint32_t niceLength;
};

class Parser {
 public:
  explicit Parser(const ParserSettings& settings);

  void SetBuffer(const uint8_t* data, size_t size);
  void Rebase(uint32_t delta) { finder_.Rebase(delta); }
  void Reset() { finder_.Reset(); }
  // Enters positions into the match finder without parsing them.
  void Skip(uint32_t pos, uint32_t count) { finder_.Skip(pos, count); }

  // Parses from pos, stopping at the first token boundary at or after stopAt;
  // matches may reach up to end. Appends the tokens, advances the state and
  // returns the position reached.
  uint32_t Parse(uint32_t pos, uint32_t stopAt, uint32_t end, const Prices& prices, CoderState& state,
                 std::vector<Token>& out);
  // After an optimal Parse: parses the same bytes again from the same state,
  // with other costs, replaying what the match finder found the first time.
  bool CanParseAgain() const { return canParseAgain_; }
  uint32_t ParseAgain(uint32_t pos, uint32_t stopAt, uint32_t end, const Prices& prices, CoderState& state,
                      std::vector<Token>& out);

 private:
  struct Choice {
    Token token;
    int32_t gain = 0;  // bits saved against coding the bytes as literals
  };
  struct Node {
    uint32_t price;
    uint32_t previous;
    Token token;
    CoderState state;
  };

  uint32_t ParseGreedyOrLazy(uint32_t pos, uint32_t stopAt, uint32_t end, const Prices& prices, CoderState& state,
                             std::vector<Token>& out);
  uint32_t ParseOptimal(uint32_t pos, uint32_t stopAt, uint32_t end, const Prices& prices, CoderState& state,
                        std::vector<Token>& out);
  // Whether the bytes look random enough to skip the optimal parse.
  bool LooksIncompressible(uint32_t pos, uint32_t stopAt) const;
  // The match finder as the optimal parser uses it: live, recording the
  // results, or replaying them.
  size_t FindAt(uint32_t pos, uint32_t available, uint32_t* shortDistance);
  void SkipAt(uint32_t pos, uint32_t count);
  Choice BestAt(uint32_t pos, uint32_t end, const Prices& prices, const CoderState& state);
  // The match finder's matches at pos, cut to `available` bytes.
  size_t FindMatches(uint32_t pos, uint32_t available, uint32_t* shortDistance);
  // Bytes equal at pos and pos − distance, up to limit; 0 when the distance
  // reaches before the buffer.
  uint32_t MatchLengthAt(uint32_t pos, uint32_t distance, uint32_t limit) const;

  ParserSettings settings_;
  MatchFinder finder_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  Match matches_[MatchFinder::kMaxMatches];
  std::vector<Node> nodes_;

  enum class FinderMode { Live, Record, Replay };
  struct RecordedFind {
    uint32_t count;
    uint32_t shortDistance;
  };
  FinderMode finderMode_ = FinderMode::Live;
  bool canParseAgain_ = false;
  std::vector<Match> recorded_;
  std::vector<RecordedFind> recordedFinds_;
  size_t replayFind_ = 0;
  size_t replayMatch_ = 0;
};

}  // namespace kovpack::lz
