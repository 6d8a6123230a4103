#include "unpack/decompressor.h"

#include <cstring>

#include "support/limits_and_versions.h"
#include "unpack/packed_stream.h"

namespace {

// The main loop flushes when fewer than this many bytes are free ahead of the
// unflushed data: enough for the longest single copy, so that a step can never
// make writePos catch up with flushedPos and overwrite unwritten output.
constexpr uint32_t kFlushMargin = kMaxCopyLength + 1;

// After RefillInput moves the unread bytes to the front only when more than
// this much of the buffer has been consumed.
constexpr int32_t kRefillMoveThreshold = 16384;

}  // namespace

// Construction and the first allocation run once per decoder: compiled for
// size (cold), as the code outside the decoding loops is.
[[gnu::cold]] Decompressor::Decompressor(PackedStream* io) : io(io) {
  reader.Allocate();
  mainTable.Clear();
  distanceTable.Clear();
  lowDistanceTable.Clear();
  repeatLengthTable.Clear();
  codeLengthTable.Clear();
}

Decompressor::~Decompressor() { ClearFilters(); }

[[gnu::cold]] void Decompressor::InitDecompressor() {
  // Zeroed by the allocator: a run of stored files then never touches the
  // window's pages.
  if (!window) window.AllocateZeroed(kWindowSize);
  ResetDecoderState(false);
}

void Decompressor::ResetDecoderState(bool solid) {
  if (!solid) {
    tablesRead = false;
    std::memset(recentDistances, 0, sizeof(recentDistances));
    lastDistance = 0;
    lastLength = 0;
    std::memset(previousLengths, 0, sizeof(previousLengths));
    mainTable.Clear();
    distanceTable.Clear();
    lowDistanceTable.Clear();
    repeatLengthTable.Clear();
    codeLengthTable.Clear();
    writePos = 0;
    flushedPos = 0;
    ppmEscape = 2;
    codingMode = CodingMode::Lz;
    ClearFilters();
  }
  reader.Reset();
  writtenSize = 0;
  outputOverrun = false;
  inputEnd = 0;
  refillBorder = 0;
}

bool Decompressor::RefillInput() {
  int32_t kept = inputEnd - reader.bytePos;
  if (kept < 0) return false;
  uint8_t* buffer = reader.Buffer();
  if (reader.bytePos > kRefillMoveThreshold) {
    if (kept > 0) std::memmove(buffer, buffer + reader.bytePos, size_t(kept));
    reader.bytePos = 0;
    inputEnd = kept;
  } else {
    kept = inputEnd;
  }
  int32_t request = (BitReader::kBufferSize - kept) & ~15;
  int got = io->ReadPacked(buffer + kept, size_t(request));
  if (got > 0) inputEnd += got;
  refillBorder = inputEnd - 30;
  return got != -1;
}

void Decompressor::DecodeFile(int version, bool solid) {
  if (version != kUnpackVersion && version != kAlternativeHashVersion) return;
  if (!window) InitDecompressor();

  ResetDecoderState(solid);
  if (!RefillInput()) return;
  if ((!solid || !tablesRead) && !ReadCodeTables()) return;

  for (;;) {
    writePos &= kWindowMask;
    if (reader.bytePos > refillBorder && !RefillInput()) break;
    if (FreeWindowBytes() < kFlushMargin) {
      FlushWindow();
      if (writtenSize > unpackedSize) return;
      // A pending filter whose block can never be complete (longer than the
      // window holds) keeps the flush from making room. Going on would
      // overwrite output not yet written: the data is damaged, so stop here.
      if (FreeWindowBytes() < kFlushMargin) return;
    }
    StepResult result = codingMode == CodingMode::Ppm ? DecodePpmRun() : DecodeLzRun();
    if (result == StepResult::Stop) break;
  }
  FlushWindow();
}

// ---------------------------------------------------------------------------
// LZ blocks
// ---------------------------------------------------------------------------

namespace {

// Copies `length` bytes from `distance` back, byte by byte in effect, and
// returns the new write position. Copies that stay clear of the window's end
// go in blocks; the others wrap position by position.
inline uint32_t CopyWithinWindow(uint8_t* win, uint32_t dst, uint32_t length, uint32_t distance) {
  uint32_t src = (dst - distance) & kWindowMask;
  if (dst + length <= kWindowSize && src + length <= kWindowSize) {
    uint8_t* out = win + dst;
    const uint8_t* from = win + src;
    bool apart = src < dst ? dst - src >= length : src - dst >= length;
    if (apart && length <= 16) {
      // Short and apart: two overlapping fixed-size moves cover any length
      // without touching a byte past the copy.
      if (length >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + length - 8, from + length - 8, 8);
      } else if (length >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + length - 4, from + length - 4, 4);
      } else {
        for (uint32_t i = 0; i < length; i++) out[i] = from[i];
      }
    } else if (apart || src > dst) {
      // Apart, or the source lies just ahead (a distance close to the window
      // size): a forward copy only reads bytes it has not written yet.
      std::memmove(out, from, length);
    } else if (dst - src == 1) {
      std::memset(out, *from, length);
    } else {
      // The source overlaps the bytes being written: the copy repeats the last
      // (dst - src) bytes. Chunks of 8 only read bytes that earlier chunks
      // have already written.
      uint32_t i = 0;
      if (dst - src >= 8)
        for (; i + 8 <= length; i += 8) std::memcpy(out + i, from + i, 8);
      for (; i < length; i++) out[i] = from[i];
    }
    return (dst + length) & kWindowMask;
  }
  for (uint32_t i = 0; i < length; i++) {
    win[dst] = win[src];
    dst = (dst + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
  return dst;
}

}  // namespace

uint32_t Decompressor::FreeWindowBytes() const {
  return flushedPos == writePos ? kWindowSize : (flushedPos - writePos) & kWindowMask;
}

void Decompressor::CopyMatch(uint32_t length, uint32_t distance) {
  writePos = CopyWithinWindow(window.get(), writePos, length, distance);
}

namespace {

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

}  // namespace

// The decoder's state as local variables for the hot loop: the window is
// written through a byte pointer, which may alias anything, so state kept in
// the object would be reloaded after every stored byte.
//
// The input is read through a 64-bit register: `bits` holds the next
// `bitCount` bits of the stream from its top down, and `next` is the buffer
// position of the first byte not yet taken into it. A refill loads eight bytes
// at once (the buffer's slack covers the bytes beyond the loaded data).
struct Decompressor::LzRegisters {
  explicit LzRegisters(Decompressor& d)
      : input(d.reader.Buffer()),
        next(d.reader.bytePos),
        win(d.window.get()),
        writePos(d.writePos),
        lastDistance(d.lastDistance),
        lastLength(d.lastLength),
        prevLowDistance(uint32_t(d.prevLowDistance)),
        lowDistanceRepeats(d.lowDistanceRepeats) {
    std::memcpy(recent, d.recentDistances, sizeof(recent));
    Refill();
    Skip(uint32_t(d.reader.bitPos));
  }

  void StoreTo(Decompressor& d) const {
    uint32_t position = uint32_t(next) * 8 - bitCount;
    d.reader.bytePos = int32_t(position >> 3);
    d.reader.bitPos = int32_t(position & 7);
    d.writePos = writePos;
    std::memcpy(d.recentDistances, recent, sizeof(recent));
    d.lastDistance = lastDistance;
    d.lastLength = lastLength;
    d.prevLowDistance = int(prevLowDistance);
    d.lowDistanceRepeats = lowDistanceRepeats;
  }

  // Tops the register up to 56..63 bits: the bytes beyond the counted bits
  // that the load also brings in are the same stream bits, so OR-ing them in
  // again later changes nothing.
  void Refill() {
    bits |= LoadBigEndian64(input + next) >> bitCount;
    next += int32_t((63 - bitCount) >> 3);
    bitCount |= 56;
  }
  // At least 32 bits ready: enough for a code and its extra bits.
  void Ensure32() {
    if (bitCount < 32) Refill();
  }
  uint32_t Peek() const { return uint32_t(bits >> 48); }
  void Skip(uint32_t n) {
    bits <<= n;
    bitCount -= n;
  }
  uint32_t Read(uint32_t n) {
    uint32_t v = uint32_t(bits >> (64 - n));
    Skip(n);
    return v;
  }
  uint32_t Decode(const HuffmanTable& table) {
    uint32_t v = Peek();
    uint32_t entry = table.quick[v >> (16 - HuffmanTable::kQuickBits)];
    if ((entry & 15) != 0) {
      Skip(entry & 15);
      return entry >> 4;
    }
    v &= 0xFFFE;
    int k = FindCodeLength(table, v, int(entry >> 4));
    Skip(uint32_t(k));
    return SymbolOfCode(table, v, k);
  }
  void Copy(uint32_t length, uint32_t distance) {
    lastDistance = distance;
    lastLength = length;
    writePos = CopyWithinWindow(win, writePos, length, distance);
  }
  void PushDistance(uint32_t distance) {
    recent[3] = recent[2];
    recent[2] = recent[1];
    recent[1] = recent[0];
    recent[0] = distance;
  }

  const uint8_t* input;
  int32_t next;
  uint64_t bits = 0;
  uint32_t bitCount = 0;
  uint8_t* win;
  uint32_t writePos;
  uint32_t recent[4];
  uint32_t lastDistance;
  uint32_t lastLength;
  uint32_t prevLowDistance;
  int lowDistanceRepeats;
};

Decompressor::StepResult Decompressor::DecodeLzRun() {
  // Steps run here back to back for as long as the checks of the main loop
  // would pass: the input stays below the refill border and at least
  // kFlushMargin bytes stay free ahead of the unflushed data.
  // The main loop never calls with less room than that; the check keeps the
  // budget from wrapping should that ever change.
  const uint32_t freeBytes = FreeWindowBytes();
  if (freeBytes < kFlushMargin) return StepResult::Stop;
  const uint32_t budget = freeBytes - kFlushMargin;
  const int32_t border = refillBorder;
  uint32_t produced = 0;
  LzRegisters r(*this);

  do {
    r.Ensure32();
    uint32_t symbol = r.Decode(mainTable);
    if (symbol < 256) {
      r.win[r.writePos] = uint8_t(symbol);
      r.writePos = (r.writePos + 1) & kWindowMask;
      produced++;
      continue;
    }
    if (symbol >= kSymbolLongMatch) {
      uint32_t lengthSlot = symbol - kSymbolLongMatch;
      uint32_t length = kLengthBase[lengthSlot] + 3u;
      if (kLengthBits[lengthSlot] != 0) length += r.Read(kLengthBits[lengthSlot]);

      r.Ensure32();
      uint32_t slot = r.Decode(distanceTable);
      uint32_t distance = kDistanceSlots.base[slot] + 1;
      uint32_t extraBits = kDistanceSlots.bits[slot];
      if (slot <= 9) {
        if (extraBits != 0) distance += r.Read(extraBits);
      } else {
        // Slots above 9 code their low four bits through the low-distance
        // table, or repeat the last low part for up to 16 matches.
        if (extraBits > 4) distance += r.Read(extraBits - 4) << 4;
        if (r.lowDistanceRepeats > 0) {
          r.lowDistanceRepeats--;
          distance += r.prevLowDistance;
        } else {
          r.Ensure32();
          uint32_t low = r.Decode(lowDistanceTable);
          if (low == 16) {
            r.lowDistanceRepeats = 15;
            distance += r.prevLowDistance;
          } else {
            distance += low;
            r.prevLowDistance = low;
          }
        }
      }
      if (distance >= 0x2000) length++;
      if (distance >= 0x40000) length++;
      r.PushDistance(distance);
      r.Copy(length, distance);
      produced += length;
      continue;
    }
    if (symbol == kSymbolRepeatLast) {
      if (r.lastLength != 0) {
        r.Copy(r.lastLength, r.lastDistance);
        produced += r.lastLength;
      }
      continue;
    }
    if (symbol >= kSymbolRepeatDistance && symbol < kSymbolShortMatch) {
      uint32_t index = symbol - kSymbolRepeatDistance;
      uint32_t distance = r.recent[index];
      for (uint32_t i = index; i > 0; i--) r.recent[i] = r.recent[i - 1];
      r.recent[0] = distance;
      r.Ensure32();
      uint32_t slot = r.Decode(repeatLengthTable);
      uint32_t length = kLengthBase[slot] + 2u;
      if (kLengthBits[slot] != 0) length += r.Read(kLengthBits[slot]);
      r.Copy(length, distance);
      produced += length;
      continue;
    }
    if (symbol >= kSymbolShortMatch) {
      uint32_t slot = symbol - kSymbolShortMatch;
      uint32_t distance = kShortBase[slot] + 1u + r.Read(kShortBits[slot]);
      r.PushDistance(distance);
      r.Copy(2, distance);
      produced += 2;
      continue;
    }
    // A block end or a filter record: the rare events run on the object.
    r.StoreTo(*this);
    if (symbol == kSymbolEndOfBlock) return ReadEndOfBlock() ? StepResult::Continue : StepResult::Stop;
    return ReadFilterRecordFromBits() ? StepResult::Continue : StepResult::Stop;
    // `next` runs ahead of the read position, so this ends the run a little
    // before the border at worst; the main loop then simply calls again.
  } while (produced <= budget && r.next <= border);
  r.StoreTo(*this);
  return StepResult::Continue;
}

// ---------------------------------------------------------------------------
// Block headers
// ---------------------------------------------------------------------------

bool Decompressor::ReadCodeTables() {
  if (reader.bytePos > inputEnd - 25 && !RefillInput()) return false;
  reader.AlignToByte();
  uint32_t v = reader.PeekBits();
  if ((v & 0x8000) != 0) {
    codingMode = CodingMode::Ppm;
    return StartPpmBlock();
  }
  codingMode = CodingMode::Lz;
  prevLowDistance = 0;
  lowDistanceRepeats = 0;
  // Bit 14 set: the new lengths are coded as changes to the previous ones.
  if ((v & 0x4000) == 0) std::memset(previousLengths, 0, sizeof(previousLengths));
  reader.SkipBits(2);

  uint8_t codeLengthLengths[kCodeLengthSymbols];
  for (int i = 0; i < kCodeLengthSymbols;) {
    uint32_t x = reader.ReadBits(4);
    if (x != 15) {
      codeLengthLengths[i++] = uint8_t(x);
      continue;
    }
    uint32_t zeros = reader.ReadBits(4);
    if (zeros == 0) {
      codeLengthLengths[i++] = 15;
      continue;
    }
    for (zeros += 2; zeros > 0 && i < kCodeLengthSymbols; zeros--) codeLengthLengths[i++] = 0;
  }
  BuildHuffmanTable(codeLengthLengths, kCodeLengthSymbols, &codeLengthTable);

  uint8_t lengths[kTableLengthsTotal];
  if (!ReadCodeLengths(lengths)) return false;
  tablesRead = true;
  if (reader.bytePos > inputEnd) return false;

  BuildHuffmanTable(lengths, kMainSymbols, &mainTable);
  BuildHuffmanTable(lengths + kMainSymbols, kDistanceSymbols, &distanceTable);
  BuildHuffmanTable(lengths + kMainSymbols + kDistanceSymbols, kLowDistanceSymbols, &lowDistanceTable);
  BuildHuffmanTable(lengths + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols, kRepeatLengthSymbols,
                    &repeatLengthTable);
  std::memcpy(previousLengths, lengths, sizeof(previousLengths));
  return true;
}

bool Decompressor::ReadCodeLengths(uint8_t* lengths) {
  for (int i = 0; i < kTableLengthsTotal;) {
    if (reader.bytePos > inputEnd - 5 && !RefillInput()) return false;
    uint32_t code = DecodeSymbol(reader, codeLengthTable);
    if (code < 16) {
      lengths[i] = uint8_t((code + previousLengths[i]) & 15);
      i++;
      continue;
    }
    uint32_t count;
    if (code == 16 || code == 18) count = reader.ReadBits(3) + 3;
    else count = reader.ReadBits(7) + 11;
    uint8_t value = 0;
    if (code < 18) {
      // A repeat needs a previous length; at the first position there is none.
      if (i == 0) return false;
      value = lengths[i - 1];
    }
    for (; count > 0 && i < kTableLengthsTotal; count--) lengths[i++] = value;
  }
  return true;
}

bool Decompressor::ReadEndOfBlock() {
  uint32_t v = reader.PeekBits();
  if ((v & 0x8000) != 0) {
    // A new table set follows within the same file.
    reader.SkipBits(1);
    tablesRead = false;
    return ReadCodeTables();
  }
  // End of the file's data; bit 14 clear lets the next solid file keep the tables.
  reader.SkipBits(2);
  tablesRead = (v & 0x4000) == 0;
  return false;
}

// ---------------------------------------------------------------------------
// PPM blocks
// ---------------------------------------------------------------------------

Decompressor::StepResult Decompressor::DecodePpmRun() {
  // Literals run here back to back for as long as the checks of the main loop
  // would pass (as in DecodeLzRun); the escape codes return to it.
  const uint32_t freeBytes = FreeWindowBytes();
  if (freeBytes < kFlushMargin) return StepResult::Stop;
  const uint32_t room = freeBytes - kFlushMargin + 1;
  int c = ppm.DecodeLiterals(window.get(), kWindowMask, &writePos, room, ppmEscape, refillBorder);
  if (c == PpmModel::kPaused) return StepResult::Continue;
  if (c == -1) {
    ResetPpmMinimal();
    codingMode = CodingMode::Lz;
    return StepResult::Stop;
  }
  return DecodePpmEscapeCode();
}

// After the escape byte: the code that follows says what comes next.
Decompressor::StepResult Decompressor::DecodePpmEscapeCode() {
  int code = DecodePpmByte();
  switch (code) {
    case 0:
      return ReadCodeTables() ? StepResult::Continue : StepResult::Stop;
    case 2:
    case -1:
      return StepResult::Stop;
    case 3:
      return ReadFilterRecordFromPpm() ? StepResult::Continue : StepResult::Stop;
    case 4: {
      uint32_t distance = 0;
      for (int i = 0; i < 3; i++) {
        int b = DecodePpmByte();
        if (b == -1) return StepResult::Stop;
        distance = (distance << 8) | uint32_t(b);
      }
      int length = DecodePpmByte();
      if (length == -1) return StepResult::Stop;
      CopyMatch(uint32_t(length) + 32, distance + 2);
      return StepResult::Continue;
    }
    case 5: {
      int length = DecodePpmByte();
      if (length == -1) return StepResult::Stop;
      CopyMatch(uint32_t(length) + 4, 1);
      return StepResult::Continue;
    }
    default:
      break;  // the escape byte itself is a literal
  }
  window[writePos] = uint8_t(ppmEscape);
  writePos = (writePos + 1) & kWindowMask;
  return StepResult::Continue;
}

// ---------------------------------------------------------------------------
// Window output
// ---------------------------------------------------------------------------

void Decompressor::WriteWindowRange(uint32_t start, uint32_t end) {
  if (end < start) {
    WriteDecoded(window.get() + start, kWindowSize - start);
    WriteDecoded(window.get(), end);
  } else {
    WriteDecoded(window.get() + start, end - start);
  }
}

void Decompressor::WriteDecoded(const uint8_t* bytes, uint32_t n) {
  if (writtenSize < unpackedSize) {
    uint64_t room = unpackedSize - writtenSize;
    uint64_t count = n < room ? n : room;
    if (count > 0) io->WriteUnpacked(bytes, size_t(count));
  }
  writtenSize += n;
}
