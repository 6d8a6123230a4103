#include "unpack/decompressor.h"

#include <cstring>

#include "unpack/packed_data_io.h"

namespace {

// The main loop flushes when fewer than this many bytes are free ahead of the
// unflushed data: enough for the longest single copy, so that a step can never
// make writePos catch up with flushedPos and overwrite unwritten output.
constexpr uint32_t kFlushMargin = kMaxCopyLength + 1;

// After RefillInput moves the unread bytes to the front only when more than
// this much of the buffer has been consumed.
constexpr int32_t kRefillMoveThreshold = 16384;

}  // namespace

Decompressor::Decompressor(PackedDataIo* io) : io(io) {
  reader.Allocate();
  mainTable.Clear();
  distanceTable.Clear();
  lowDistanceTable.Clear();
  repeatLengthTable.Clear();
  codeLengthTable.Clear();
}

Decompressor::~Decompressor() { ClearFilters(); }

void Decompressor::InitDecompressor() {
  if (!window) {
    window.Allocate(kWindowSize);
    std::memset(window.get(), 0, kWindowSize);
  }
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
  if (version != 29 && version != 36) return;
  if (!window) InitDecompressor();

  ResetDecoderState(solid);
  if (!RefillInput()) return;
  if ((!solid || !tablesRead) && !ReadCodeTables()) return;

  for (;;) {
    writePos &= kWindowMask;
    if (reader.bytePos > refillBorder && !RefillInput()) break;
    if (flushedPos != writePos && ((flushedPos - writePos) & kWindowMask) < kFlushMargin) {
      FlushWindow();
      if (writtenSize > unpackedSize) return;
    }
    StepResult result = codingMode == CodingMode::Ppm ? DecodePpmStep() : DecodeLzRun();
    if (result == StepResult::Stop) break;
  }
  FlushWindow();
}

// ---------------------------------------------------------------------------
// LZ blocks
// ---------------------------------------------------------------------------

Decompressor::StepResult Decompressor::DecodeLzRun() {
  // Steps run here back to back for as long as the checks of the main loop
  // would pass: the input stays below the refill border and at least
  // kFlushMargin bytes stay free ahead of the unflushed data.
  uint32_t freeBytes = flushedPos == writePos ? kWindowSize : (flushedPos - writePos) & kWindowMask;
  uint32_t budget = freeBytes - kFlushMargin;
  uint32_t produced = 0;
  uint8_t* win = window.get();

  do {
    uint32_t symbol = DecodeSymbol(reader, mainTable);
    if (symbol < 256) {
      win[writePos] = uint8_t(symbol);
      writePos = (writePos + 1) & kWindowMask;
      produced++;
      continue;
    }
    if (symbol >= kSymbolLongMatch) {
      DecodeLongMatch(symbol);
      produced += lastLength;
      continue;
    }
    if (symbol == kSymbolEndOfBlock) return ReadEndOfBlock() ? StepResult::Continue : StepResult::Stop;
    if (symbol == kSymbolFilter) return ReadFilterRecordFromBits() ? StepResult::Continue : StepResult::Stop;
    if (symbol == kSymbolRepeatLast) {
      if (lastLength != 0) {
        CopyMatch(lastLength, lastDistance);
        produced += lastLength;
      }
      continue;
    }
    if (symbol < kSymbolShortMatch) {
      uint32_t index = symbol - kSymbolRepeatDistance;
      uint32_t distance = recentDistances[index];
      for (uint32_t i = index; i > 0; i--) recentDistances[i] = recentDistances[i - 1];
      recentDistances[0] = distance;
      uint32_t slot = DecodeSymbol(reader, repeatLengthTable);
      uint32_t length = kLengthBase[slot] + 2u;
      if (kLengthBits[slot] != 0) length += reader.ReadBits(kLengthBits[slot]);
      lastDistance = distance;
      lastLength = length;
      CopyMatch(length, distance);
      produced += length;
      continue;
    }
    uint32_t slot = symbol - kSymbolShortMatch;
    uint32_t distance = kShortBase[slot] + 1u + reader.ReadBits(kShortBits[slot]);
    recentDistances[3] = recentDistances[2];
    recentDistances[2] = recentDistances[1];
    recentDistances[1] = recentDistances[0];
    recentDistances[0] = distance;
    lastDistance = distance;
    lastLength = 2;
    CopyMatch(2, distance);
    produced += 2;
  } while (produced <= budget && reader.bytePos <= refillBorder);
  return StepResult::Continue;
}

void Decompressor::DecodeLongMatch(uint32_t symbol) {
  uint32_t lengthSlot = symbol - kSymbolLongMatch;
  uint32_t length = kLengthBase[lengthSlot] + 3u;
  if (kLengthBits[lengthSlot] != 0) length += reader.ReadBits(kLengthBits[lengthSlot]);

  uint32_t slot = DecodeSymbol(reader, distanceTable);
  uint32_t distance = kDistanceSlots.base[slot] + 1;
  int extraBits = kDistanceSlots.bits[slot];
  if (extraBits > 0) {
    if (slot <= 9) {
      distance += reader.ReadBits(extraBits);
    } else {
      if (extraBits > 4) distance += reader.ReadBits(extraBits - 4) << 4;
      if (lowDistanceRepeats > 0) {
        lowDistanceRepeats--;
        distance += uint32_t(prevLowDistance);
      } else {
        uint32_t low = DecodeSymbol(reader, lowDistanceTable);
        if (low == 16) {
          lowDistanceRepeats = 15;
          distance += uint32_t(prevLowDistance);
        } else {
          distance += low;
          prevLowDistance = int(low);
        }
      }
    }
  }
  if (distance >= 0x2000) length++;
  if (distance >= 0x40000) length++;

  recentDistances[3] = recentDistances[2];
  recentDistances[2] = recentDistances[1];
  recentDistances[1] = recentDistances[0];
  recentDistances[0] = distance;
  lastDistance = distance;
  lastLength = length;
  CopyMatch(length, distance);
}

void Decompressor::CopyMatch(uint32_t length, uint32_t distance) {
  uint8_t* win = window.get();
  uint32_t dst = writePos;
  uint32_t src = (dst - distance) & kWindowMask;
  if (dst + length <= kWindowSize && src + length <= kWindowSize) {
    uint32_t gap = dst - src;
    if (src >= dst || gap >= length) {
      // The source lies ahead (wrapped around) or does not overlap: reading
      // ahead of the bytes being written is what a forward copy does anyway.
      std::memmove(win + dst, win + src, length);
    } else if (gap == 1) {
      std::memset(win + dst, win[src], length);
    } else {
      // Overlapping: the copy repeats the last `gap` bytes. Chunks of 8 only
      // read bytes that earlier chunks have already written.
      uint8_t* out = win + dst;
      const uint8_t* from = win + src;
      uint32_t i = 0;
      if (gap >= 8)
        for (; i + 8 <= length; i += 8) std::memcpy(out + i, from + i, 8);
      for (; i < length; i++) out[i] = from[i];
    }
    writePos = (dst + length) & kWindowMask;
    return;
  }
  for (uint32_t i = 0; i < length; i++) {
    win[dst] = win[src];
    dst = (dst + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
  writePos = dst;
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

Decompressor::StepResult Decompressor::DecodePpmStep() {
  int c = DecodePpmByte();
  if (c == -1) {
    ResetPpmMinimal();
    codingMode = CodingMode::Lz;
    return StepResult::Stop;
  }
  if (c == ppmEscape) {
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
  }
  window[writePos] = uint8_t(c);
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
