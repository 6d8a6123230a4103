/*
 * Turns a span of the buffer into tokens, by a greedy or lazy pass or by a shortest-path parse in
 * segments of up to 4096 bytes. The greedy and lazy passes choose at each position whichever token
 * saves the most bits against coding its bytes as literals. The optimal pass keeps one node per
 * position in the segment, holding the cheapest price, the node it came from, the token and the
 * coder state of that path. The optimal pass reaches the match finder only through FindAt and
 * SkipAt, which record its results so that ParseAgain, called right after an optimal Parse over
 * the same bytes, can replay them without touching the finder. All search results pass through the
 * shared matches_ array.
 */
#include "kovpack/lz_parser.h"

#include <algorithm>
#include <cmath>

namespace kovpack::lz {

namespace {

constexpr uint32_t kOptimalSegment = 4096;
// After 32 literals in a row the pass starts stepping: it emits (misses − 32) >> 4 further
// literals unsearched, e.g. one at 48 misses and two at 64.
constexpr uint32_t kMissesBeforeStepping = 32;
// Bytes whose order-0 entropy is at least this are hardly worth a close look.
constexpr double kIncompressibleBitsPerByte = 7.9;
// Price of a node no path has reached yet.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

Token LiteralToken(uint8_t byte) {
  Token token;
  token.kind = TokenKind::Literal;
  token.length = 1;
  token.value = byte;
  return token;
}

// The length is cut to 16 bits, and a repeat's index goes in value.
Token MatchToken(TokenKind kind, uint32_t length, uint32_t distance, uint8_t index = 0) {
  Token token;
  token.kind = kind;
  token.length = uint16_t(length);
  token.distance = distance;
  token.value = index;
  return token;
}

}  // namespace

Parser::Parser(const ParserSettings& settings)
    : settings_(settings), finder_(settings.finder, settings.depth, settings.niceLength) {}

void Parser::SetBuffer(const uint8_t* data, size_t size) {
  data_ = data;
  size_ = size;
  finder_.SetBuffer(data, size);
}

uint32_t Parser::MatchLengthAt(uint32_t pos, uint32_t distance, uint32_t limit) const {
  // A zero distance, one reaching before the buffer or one beyond the window gives no match;
  // callers bound limit by the bytes available, as the loop checks no buffer end.
  if (distance == 0 || distance > pos || distance > MatchFinder::kMaxDistance) return 0;
  const uint8_t* p = data_ + pos;
  const uint8_t* q = p - distance;
  uint32_t length = 0;
  while (length < limit && p[length] == q[length]) length++;
  return length;
}

// The finder reports lengths in increasing order, so the first one reaching available is cut to it
// and the rest dropped; e.g. available 5 with lengths 3, 7, 9 keeps 3 and 5, and the last kept is
// still the longest. A short match covers two bytes, so it is dropped when fewer remain.
size_t Parser::FindMatches(uint32_t pos, uint32_t available, uint32_t* shortDistance) {
  size_t found = finder_.Find(pos, matches_, shortDistance);
  if (available < 2) *shortDistance = 0;
  size_t kept = 0;
  for (size_t i = 0; i < found; i++) {
    matches_[kept] = matches_[i];
    if (matches_[kept].length >= available) {
      matches_[kept++].length = available;
      break;
    }
    kept++;
  }
  return kept;
}

// Order-0 cost in bits is the sum of count·log2(total/count); e.g. 4096 bytes holding each value
// 16 times cost 32768 bits, 8 per byte, which counts as incompressible. Spans under 4096 bytes
// never do.
bool Parser::LooksIncompressible(uint32_t pos, uint32_t stopAt) const {
  uint32_t counts[256] = {};
  for (uint32_t i = pos; i < stopAt; i++) counts[data_[i]]++;
  double total = double(stopAt - pos), bits = 0;
  for (uint32_t count : counts)
    if (count != 0) bits -= double(count) * std::log2(double(count) / total);
  return total >= 4096 && bits >= total * kIncompressibleBitsPerByte;
}

uint32_t Parser::Parse(uint32_t pos, uint32_t stopAt, uint32_t end, const Prices& prices, CoderState& state,
                       std::vector<Token>& out) {
  // Recordings of an earlier parse are dropped, so a replay only ever sees the latest optimal
  // Parse.
  recorded_.clear();
  recordedFinds_.clear();
  // Optimal parsing pays only where there is something to choose between.
  if (settings_.mode == ParseMode::Optimal && !LooksIncompressible(pos, stopAt)) {
    finderMode_ = FinderMode::Record;
    uint32_t reached = ParseOptimal(pos, stopAt, end, prices, state, out);
    finderMode_ = FinderMode::Live;
    canParseAgain_ = true;
    return reached;
  }
  canParseAgain_ = false;
  return ParseGreedyOrLazy(pos, stopAt, end, prices, state, out);
}

uint32_t Parser::ParseAgain(uint32_t pos, uint32_t stopAt, uint32_t end, const Prices& prices, CoderState& state,
                            std::vector<Token>& out) {
  // Same pos, stopAt, end and starting state as the recorded Parse are needed: replay reads the
  // recordings in order, one per search the first run made.
  finderMode_ = FinderMode::Replay;
  replayFind_ = 0;
  replayMatch_ = 0;
  uint32_t reached = ParseOptimal(pos, stopAt, end, prices, state, out);
  finderMode_ = FinderMode::Live;
  return reached;
}

size_t Parser::FindAt(uint32_t pos, uint32_t available, uint32_t* shortDistance) {
  if (finderMode_ == FinderMode::Replay) {
    // Replay copies this position's recorded matches out of recorded_, which holds every search's
    // matches one after another.
    const RecordedFind& find = recordedFinds_[replayFind_++];
    *shortDistance = find.shortDistance;
    std::copy(recorded_.begin() + std::ptrdiff_t(replayMatch_),
              recorded_.begin() + std::ptrdiff_t(replayMatch_ + find.count), matches_);
    replayMatch_ += find.count;
    return find.count;
  }
  size_t found = FindMatches(pos, available, shortDistance);
  if (finderMode_ == FinderMode::Record) {
    recordedFinds_.push_back({uint32_t(found), *shortDistance});
    recorded_.insert(recorded_.end(), matches_, matches_ + found);
  }
  return found;
}

void Parser::SkipAt(uint32_t pos, uint32_t count) {
  // In replay the finder already holds these positions from the recorded run.
  if (finderMode_ != FinderMode::Replay) finder_.Skip(pos, count);
}

// ---------------------------------------------------------------------------
// Greedy and lazy
// ---------------------------------------------------------------------------

Parser::Choice Parser::BestAt(uint32_t pos, uint32_t end, const Prices& prices, const CoderState& state) {
  Choice best;
  best.token = LiteralToken(data_[pos]);
  uint32_t available = end - pos;
  // No match fits in fewer than two bytes, but the position is still entered so the finder sees
  // every position.
  if (available < 2) {
    finder_.Skip(pos, 1);
    return best;
  }

  // Literal costs of the bytes a candidate would cover, summed as needed.
  uint32_t literalSum[MatchFinder::kMaxMatchLength + 1];
  uint32_t summed = 0;
  literalSum[0] = 0;
  // Literal costs of the covered bytes are summed only as far as a longer candidate needs. Gain is
  // that sum minus the token's price, e.g. four 8-bit literals (32) against a 20-bit match give
  // 12; best starts as the literal with gain 0, so a match must save at least one bit.
  auto consider = [&](const Token& token, uint32_t price) {
    while (summed < token.length) {
      literalSum[summed + 1] = literalSum[summed] + prices.Literal(data_[pos + summed]);
      summed++;
    }
    int32_t gain = int32_t(literalSum[token.length]) - int32_t(price);
    if (gain > best.gain) {
      best.token = token;
      best.gain = gain;
    }
  };

  // A repeat of the last match is offered only at its full former length.
  if (state.lastLength >= 2 && state.lastLength <= available &&
      MatchLengthAt(pos, state.lastDistance, state.lastLength) == state.lastLength)
    consider(MatchToken(TokenKind::RepeatLast, state.lastLength, state.lastDistance), prices.RepeatLast());
  for (uint32_t i = 0; i < 4; i++) {
    uint32_t length = MatchLengthAt(pos, state.recent[i], std::min(available, kMaxRepeatLength));
    if (length >= kMinRepeatLength)
      consider(MatchToken(TokenKind::Repeat, length, state.recent[i], uint8_t(i)), prices.Repeat(i, length));
  }

  uint32_t shortDistance = 0;
  size_t found = FindMatches(pos, available, &shortDistance);
  if (shortDistance != 0)
    consider(MatchToken(TokenKind::Short, kShortMatchLength, shortDistance), prices.Short(shortDistance));
  for (size_t i = 0; i < found; i++) {
    const Match& match = matches_[i];
    // Matches too short for their distance are dropped, longer ones cut to the longest length that
    // distance allows.
    if (match.length < MinLongLength(match.distance)) continue;
    uint32_t length = std::min(match.length, MaxLongLength(match.distance));
    consider(MatchToken(TokenKind::Long, length, match.distance), prices.Long(length, match.distance));
  }
  return best;
}

uint32_t Parser::ParseGreedyOrLazy(uint32_t pos, uint32_t stopAt, uint32_t end, const Prices& prices,
                                   CoderState& state, std::vector<Token>& out) {
  bool havePending = false;
  Choice pending;
  // Where nothing matches for a while (compressed or random data), searching
  // every position costs much and finds little: the search then steps over
  // more and more positions, leaving them as literals, until a match turns up.
  uint32_t misses = 0;
  while (pos < stopAt) {
    Choice current = havePending ? pending : BestAt(pos, end, prices, state);
    havePending = false;
    if (current.token.kind == TokenKind::Literal) {
      out.push_back(current.token);
      pos++;
      misses++;
      if (misses > kMissesBeforeStepping) {
        uint32_t step = std::min((misses - kMissesBeforeStepping) >> 4, stopAt - pos);
        // The stepped-over bytes are emitted as literals without being searched or entered into
        // the finder.
        for (uint32_t i = 0; i < step; i++) out.push_back(LiteralToken(data_[pos + i]));
        pos += step;
      }
      continue;
    }
    misses = 0;
    // BestAt entered pos; the lazy look below also enters pos + 1.
    uint32_t inserted = pos + 1;  // positions entered into the match finder so far
    if (settings_.mode != ParseMode::Greedy && current.token.length < settings_.niceLength && pos + 1 < end) {
      Choice next = BestAt(pos + 1, end, prices, state);
      inserted = pos + 2;
      // When the next position saves more, this byte goes out as a literal and the choice already
      // found at pos + 1 is reused, so that position is not searched twice.
      if (next.gain > current.gain) {
        out.push_back(LiteralToken(data_[pos]));
        pending = next;
        havePending = true;
        pos++;
        continue;
      }
    }
    out.push_back(current.token);
    state.Apply(current.token);
    uint32_t next = pos + current.token.length;
    // Enters the match's remaining positions, e.g. a 5-byte match at 100 after a lazy look
    // (inserted 102) skips 102..104. The last match may end past stopAt, so the position returned
    // can exceed it.
    if (next > inserted) finder_.Skip(inserted, next - inserted);
    pos = next;
  }
  return pos;
}

// ---------------------------------------------------------------------------
// Optimal
// ---------------------------------------------------------------------------

uint32_t Parser::ParseOptimal(uint32_t pos, uint32_t stopAt, uint32_t end, const Prices& prices, CoderState& state,
                              std::vector<Token>& out) {
  std::vector<Token> path;
  while (pos < stopAt) {
    // A segment is bounded by end, not stopAt, so it may run past stopAt.
    uint32_t segment = std::min(kOptimalSegment, end - pos);
    nodes_.resize(segment + 1);
    for (uint32_t j = 1; j <= segment; j++) nodes_[j].price = kInfinite;
    nodes_[0].price = 0;
    nodes_[0].state = state;

    auto relax = [&](uint32_t from, uint32_t to, uint32_t price, const Token& token) {
      Node& node = nodes_[to];
      // Only a strictly lower price replaces a node's path, so on a tie the earlier relaxation
      // stays.
      if (price < node.price) {
        node.price = price;
        node.previous = from;
        node.token = token;
      }
    };

    uint32_t stop = segment;
    for (uint32_t i = 0; i < segment; i++) {
      Node& node = nodes_[i];
      if (i > 0) {
        // Every edge leads forward, so when node i is reached its path is final and its state
        // follows from its predecessor's; each path keeps its own recent distances.
        node.state = nodes_[node.previous].state;
        node.state.Apply(node.token);
      }
      const CoderState& at = node.state;
      uint32_t p = pos + i;
      uint32_t base = node.price;
      uint32_t available = segment - i;
      // The literal edge reaches every next node, so nodes up to i + 1 always have a price.
      relax(i, i + 1, base + prices.Literal(data_[p]), LiteralToken(data_[p]));
      if (available < 2) {
        SkipAt(p, 1);
        continue;
      }

      if (at.lastLength >= 2 && at.lastLength <= available &&
          MatchLengthAt(p, at.lastDistance, at.lastLength) == at.lastLength)
        relax(i, i + at.lastLength, base + prices.RepeatLast(),
              MatchToken(TokenKind::RepeatLast, at.lastLength, at.lastDistance));
      for (uint32_t r = 0; r < 4; r++) {
        uint32_t length = MatchLengthAt(p, at.recent[r], std::min(available, kMaxRepeatLength));
        // Every length of a repeat is offered, since a shorter copy can lead to a cheaper path.
        for (uint32_t l = kMinRepeatLength; l <= length; l++)
          relax(i, i + l, base + prices.Repeat(r, l), MatchToken(TokenKind::Repeat, l, at.recent[r], uint8_t(r)));
      }

      uint32_t shortDistance = 0;
      size_t found = FindAt(p, available, &shortDistance);
      uint32_t longest = found > 0 ? matches_[found - 1].length : 0;
      if (shortDistance != 0)
        relax(i, i + 2, base + prices.Short(shortDistance),
              MatchToken(TokenKind::Short, kShortMatchLength, shortDistance));
      // Matches come in increasing length with the nearest distance for each, so a farther match
      // only adds lengths above those already offered; e.g. (4, distance 10) then (9, distance
      // 500) gives lengths up to 4 from the first and 5..9 from the second.
      uint32_t covered = 1;
      for (size_t m = 0; m < found; m++) {
        const Match& match = matches_[m];
        uint32_t shortest = MinLongLength(match.distance);
        uint32_t low = std::max(covered + 1, shortest);
        uint32_t high = std::min(match.length, MaxLongLength(match.distance));
        uint32_t withDistance = base + prices.DistanceCost(match.distance);
        for (uint32_t l = low; l <= high; l++)
          relax(i, i + l, withDistance + prices.LongLength(l - shortest), MatchToken(TokenKind::Long, l, match.distance));
        covered = std::max(covered, high);
      }

      // A long enough match is taken as it stands: the segment ends after it,
      // and the positions it covers are only entered into the match finder.
      // (This depends on the match finder alone, never on the costs, so that
      // a second run over the same bytes searches the same positions.)
      if (longest >= settings_.niceLength) {
        stop = i + std::min(longest, available);
        while (nodes_[stop].price == kInfinite) stop--;
        // p itself was entered by FindAt; the finder thus holds exactly the positions before stop.
        if (stop > i + 1) SkipAt(p + 1, stop - i - 1);
        break;
      }
    }

    path.clear();
    for (uint32_t j = stop; j > 0; j = nodes_[j].previous) path.push_back(nodes_[j].token);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      out.push_back(*it);
      // The state is advanced along the chosen path, because node stop's own state is only
      // computed when that node is processed, which the last node of a segment never is.
      state.Apply(*it);
    }
    pos += stop;
  }
  return pos;
}

}  // namespace kovpack::lz
