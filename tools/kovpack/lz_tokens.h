#pragma once
// What the parser decides and the block coder writes: one token per literal or
// match, the decoder's match state that the choice of symbols depends on, and
// the symbols and extra bits each token becomes.
#include <cstdint>

#include "kovpack/lz_format.h"

namespace kovpack::lz {

enum class TokenKind : uint8_t {
  Literal,
  RepeatLast,  // symbol 258: the last match's distance and length again
  Repeat,      // symbols 259..262: a recent distance (repeatIndex) with a new length
  Short,       // symbols 263..270: two bytes at a distance up to 256
  Long,        // symbols 271..298: explicit length and distance
  Filter,      // symbol 257 and a filter record (distance: its index); covers no bytes
};

struct Token {
  uint32_t distance = 0;
  uint16_t length = 0;  // bytes covered; 1 for a literal
  TokenKind kind = TokenKind::Literal;
  uint8_t value = 0;  // the literal byte, or the repeat index
};

// The decoder's recent distances and last match, which the repeat symbols refer to.
struct CoderState {
  uint32_t recent[4] = {};
  uint32_t lastDistance = 0;
  uint32_t lastLength = 0;

  void Apply(const Token& token) {
    switch (token.kind) {
      case TokenKind::Literal:
      case TokenKind::RepeatLast:
      case TokenKind::Filter:
        return;
      case TokenKind::Repeat: {
        uint32_t distance = recent[token.value];
        for (int i = token.value; i > 0; i--) recent[i] = recent[i - 1];
        recent[0] = distance;
        lastDistance = distance;
        lastLength = token.length;
        return;
      }
      case TokenKind::Short:
      case TokenKind::Long:
        recent[3] = recent[2];
        recent[2] = recent[1];
        recent[1] = recent[0];
        recent[0] = token.distance;
        lastDistance = token.distance;
        lastLength = token.length;
        return;
    }
  }
};

// A token as symbols of the four tables with their extra bits, in stream order:
// main symbol, its extra bits, then (repeat) a length slot with extra bits or
// (long) a distance slot with its direct bits and, for slots above 9, a
// low-distance symbol.
struct CodedToken {
  int mainSymbol = 0;
  uint32_t mainExtraBits = 0, mainExtraValue = 0;
  int distanceSlot = -1;
  int repeatLengthSlot = -1;
  uint32_t secondExtraBits = 0, secondExtraValue = 0;
  int lowSymbol = -1;
};

inline CodedToken CodeToken(const Token& token) {
  CodedToken coded;
  switch (token.kind) {
    case TokenKind::Literal:
      coded.mainSymbol = token.value;
      break;
    case TokenKind::RepeatLast:
      coded.mainSymbol = kRepeatLast;
      break;
    case TokenKind::Filter:
      coded.mainSymbol = kFilterRecord;  // the record's bytes are written as they are
      break;
    case TokenKind::Repeat: {
      coded.mainSymbol = kFirstRepeat + token.value;
      SlotCode length = LengthSlot(token.length - kMinRepeatLength);
      coded.repeatLengthSlot = int(length.slot);
      coded.secondExtraBits = length.extraBits;
      coded.secondExtraValue = length.extraValue;
      break;
    }
    case TokenKind::Short: {
      SlotCode distance = ShortDistanceSlot(token.distance - 1);
      coded.mainSymbol = kFirstShort + int(distance.slot);
      coded.mainExtraBits = distance.extraBits;
      coded.mainExtraValue = distance.extraValue;
      break;
    }
    case TokenKind::Long: {
      SlotCode length = LengthSlot(token.length - MinLongLength(token.distance));
      coded.mainSymbol = kFirstLong + int(length.slot);
      coded.mainExtraBits = length.extraBits;
      coded.mainExtraValue = length.extraValue;
      SlotCode distance = DistanceSlot(token.distance - 1);
      coded.distanceSlot = int(distance.slot);
      if (distance.slot <= 9) {
        coded.secondExtraBits = distance.extraBits;
        coded.secondExtraValue = distance.extraValue;
      } else {
        // The low four bits go through their own table.
        coded.secondExtraBits = distance.extraBits - 4;
        coded.secondExtraValue = distance.extraValue >> 4;
        coded.lowSymbol = int(distance.extraValue & 15);
      }
      break;
    }
  }
  return coded;
}

// Symbol frequencies of a run of tokens, per table.
struct SymbolStats {
  uint32_t main[kMainSymbols] = {};
  uint32_t distance[kDistanceSymbols] = {};
  uint32_t low[kLowSymbols] = {};
  uint32_t repeatLength[kRepeatLengthSymbols] = {};
  uint64_t extraBits = 0;

  void Add(const Token& token) {
    CodedToken coded = CodeToken(token);
    main[coded.mainSymbol]++;
    extraBits += coded.mainExtraBits + coded.secondExtraBits;
    if (coded.distanceSlot >= 0) distance[coded.distanceSlot]++;
    if (coded.repeatLengthSlot >= 0) repeatLength[coded.repeatLengthSlot]++;
    if (coded.lowSymbol >= 0) low[coded.lowSymbol]++;
  }
  void Add(const SymbolStats& other) {
    for (int i = 0; i < kMainSymbols; i++) main[i] += other.main[i];
    for (int i = 0; i < kDistanceSymbols; i++) distance[i] += other.distance[i];
    for (int i = 0; i < kLowSymbols; i++) low[i] += other.low[i];
    for (int i = 0; i < kRepeatLengthSymbols; i++) repeatLength[i] += other.repeatLength[i];
    extraBits += other.extraBits;
  }
};

}  // namespace kovpack::lz
