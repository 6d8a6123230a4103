#pragma once
// Decodes packed data made of PPM blocks the way the decompressor's PPM step does
// (escape codes, matches into the output, filter records read from the model),
// over an in-memory input refilled by the bit reader's rule. LZ blocks are not
// decoded here: a block header without the PPM bit ends decoding and reports
// where that header starts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/bit_reader.h"
#include "unpack/ppm_model.h"

class PpmStreamDecoder {
 public:
  enum class Stop { EndOfFile, LzBlock, ModelFailure, InputEnd, HeaderRefused, BadRecord, BadMatch };

  PpmStreamDecoder();

  // Decodes one file's packed data. With solid, the model, the escape byte and
  // the output history carry over from the previous file.
  Stop DecodeFile(const std::vector<uint8_t>& packed, bool solid);

  std::vector<uint8_t> output;                     // this file's bytes
  std::vector<std::vector<uint8_t>> filterRecords;  // whole records: flags, length bytes, body
  size_t lzBlockOffset = 0;                        // after Stop::LzBlock
  int escape = 2;
  PpmModel model;

 private:
  static bool RefillThunk(void* self) { return static_cast<PpmStreamDecoder*>(self)->Refill(); }
  bool Refill();
  bool ReadBlockHeader(Stop* stop);
  bool ReadFilterRecord();
  bool CopyMatch(uint32_t length, uint32_t distance);
  void Put(uint8_t byte) {
    output.push_back(byte);
    history_.push_back(byte);
  }

  BitReader reader_;
  int32_t inputEnd_ = 0;
  int32_t refillBorder_ = 0;
  const std::vector<uint8_t>* packed_ = nullptr;
  size_t readPos_ = 0;
  size_t droppedBytes_ = 0;  // packed bytes moved out of the buffer's front
  std::vector<uint8_t> history_;
};
