#pragma once
// The decoder of method-version-2.9 packed data. The stream is a sequence of
// blocks: an LZ block starts with its Huffman code lengths and codes literals,
// matches against a 4 MiB circular window, repeats of recent distances, block
// ends and filter records; a PPM block codes the same events through a context
// model. Packed bytes come from a PackedStream; decoded bytes collect in the
// window and leave through it.
//
// One Decompressor serves a whole extraction run: in solid archives the window,
// the tables and the coding state carry over from one file to the next.
#include <cstdint>

#include "support/memory.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_records.h"
#include "unpack/huffman.h"
#include "unpack/lz_constants.h"
#include "unpack/ppm_model.h"

class PackedStream;

class Decompressor {
 public:
  enum class CodingMode { Lz, Ppm };

  explicit Decompressor(PackedStream* io);
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Allocates the window (zero-filled) and resets every state.
  void InitDecompressor();
  // Decodes one file's packed data; the caller sets unpackedSize first. Only
  // versions 29 and 36 are decoded; any other returns without output.
  void DecodeFile(int version, bool solid);

  // Declared size of the current file; set by the caller before each file.
  uint64_t unpackedSize = 0;
  // Bytes of the current file output so far, counted past unpackedSize too.
  uint64_t writtenSize = 0;
  // A filter's output ran past unpackedSize: the data is damaged (what went
  // past it was not written).
  bool outputOverrun = false;

  // ---- State shared with the PPM blocks and the filter records ------------
  void ResetDecoderState(bool solid);
  // Refills the input buffer; false when the input failed or the reader has
  // run past the loaded data.
  bool RefillInput();
  bool ReadCodeTables();
  bool ReadEndOfBlock();
  void CopyMatch(uint32_t length, uint32_t distance);
  // Window bytes that can be decoded before unwritten output would be
  // overwritten (the whole window when everything has been written).
  uint32_t FreeWindowBytes() const;
  // Writes the window from flushedPos to writePos (running due filters).
  void FlushWindow();
  void WriteWindowRange(uint32_t start, uint32_t end);
  void WriteDecoded(const uint8_t* bytes, uint32_t n);

  PackedStream* io;
  BitReader reader;
  int32_t inputEnd = 0;
  int32_t refillBorder = 0;

  HeapBuffer<uint8_t> window;
  uint32_t writePos = 0;
  uint32_t flushedPos = 0;

  uint32_t recentDistances[4] = {};
  uint32_t lastDistance = 0;
  uint32_t lastLength = 0;
  int prevLowDistance = 0;
  int lowDistanceRepeats = 0;

  HuffmanTable mainTable;
  HuffmanTable distanceTable;
  HuffmanTable lowDistanceTable;
  HuffmanTable repeatLengthTable;
  HuffmanTable codeLengthTable;
  uint8_t previousLengths[kTableLengthsTotal] = {};
  bool tablesRead = false;

  CodingMode codingMode = CodingMode::Lz;
  int ppmEscape = 2;
  PpmModel ppm;

  // The filter table, the pending filter invocations and the filter machine.
  FilterState filters;

 private:
  enum class StepResult { Continue, Stop };
  struct LzRegisters;

  // Runs LZ steps until the input border, the flush margin or a block change.
  StepResult DecodeLzRun();
  // Runs PPM literals likewise, or one escape code and what it introduces.
  StepResult DecodePpmRun();
  StepResult DecodePpmEscapeCode();
  bool ReadCodeLengths(uint8_t* lengths);

  // ---- PPM blocks and filter records ---------------------------------------
  // The context model of PPM blocks: start a block from the bit stream, decode
  // one byte (-1 on a model or input failure), and fall back to the minimal model.
  bool StartPpmBlock();
  int DecodePpmByte() { return ppm.DecodePpmByte(); }
  void ResetPpmMinimal();
  static bool RefillForPpm(void* self);
  // Filter records from the bit stream (symbol 257) or from a PPM block.
  bool ReadFilterRecordFromBits();
  bool ReadFilterRecordFromPpm();
  void ClearFilters();
  void RunFilterOnWindow(FilterEntry& entry);
};
