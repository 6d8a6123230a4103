/*
 * Runs the decompressor on memory buffers and hand-assembles LZ bit streams for it. Before each
 * DecodeFile, MemoryDecoder points its own MemoryStream at the packed input and the output buffer,
 * and resets the CRC and the written count. StreamBuilder packs bits most significant first. A
 * test calls Tables, or UseTables when the decoder already holds a table set, then writes symbols
 * and EndOfFile. Finish flushes the last partial byte with zero bits.
 */
#include "helpers/lz_test_support.h"

MemoryDecoder::MemoryDecoder() : decoder(&io) { decoder.InitDecompressor(); }

std::vector<uint8_t> MemoryDecoder::Decode(const std::vector<uint8_t>& packed, size_t unpackedSize, bool solid,
                                           int version) {
  // The buffer is one byte longer than expected, so output running past unpackedSize can show up
  // as an extra byte rather than being hidden.
  std::vector<uint8_t> out(unpackedSize + 1);
  io.SetInput(packed.data(), packed.size());
  io.SetOutput(out.data(), out.size());
  io.unpackedCrc = 0xFFFFFFFF;
  io.unpackedBytesWritten = 0;
  decoder.unpackedSize = unpackedSize;
  decoder.DecodeFile(version, solid);
  out.resize(io.unpackedBytesWritten < out.size() ? size_t(io.unpackedBytesWritten) : out.size());
  return out;
}

void StreamBuilder::Bits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; i--) {
    // Bits are taken from the top of the count bits down, so Bits(5, 4) appends 0, 1, 0, 1. Every
    // full 8 bits go out as one byte.
    pending_ = (pending_ << 1) | ((value >> i) & 1);
    if (++pendingBits_ == 8) {
      bytes_.push_back(uint8_t(pending_));
      pending_ = 0;
      pendingBits_ = 0;
    }
  }
}

void StreamBuilder::AlignToByte() {
  while (pendingBits_ != 0) Bits(0, 1);
}

void StreamBuilder::Tables(const std::vector<uint8_t>& lengths404, const std::vector<uint8_t>* previous) {
  AlignToByte();
  Bits(0, 1);  // an LZ block
  Bits(previous != nullptr ? 1 : 0, 1);
  for (int i = 0; i < 20; i++) Bits(5, 4);
  // Twenty symbols of length 5: symbol i has the code i.
  for (size_t i = 0; i < lengths404.size(); i++)
    Bits(uint32_t(lengths404[i] - (previous != nullptr ? (*previous)[i] : 0)) & 15, 5);
  UseTables(lengths404);
}

void StreamBuilder::UseTables(const std::vector<uint8_t>& lengths404) {
  // These are the table boundaries in the 404 lengths: main 0–298, distance 299–358, low 359–375,
  // repeat length 376–403.
  static const int kOffset[5] = {0, 299, 359, 376, 404};
  lengths_ = lengths404;
  codes_.assign(lengths404.size(), 0);
  // Canonical codes per table: all shorter codes come first, then the
  // same-length codes of smaller symbols.
  for (int table = 0; table < 4; table++) {
    uint32_t code = 0;
    for (int length = 1; length <= 15; length++) {
      for (int i = kOffset[table]; i < kOffset[table + 1]; i++)
        if (lengths_[size_t(i)] == length) codes_[size_t(i)] = code++;
      // Each step to a longer length doubles the next code. With UniformLengths, every main symbol
      // has length 9, so symbol s gets code s.
      code <<= 1;
    }
  }
}

void StreamBuilder::Symbol(int table, int symbol) {
  static const int kOffset[4] = {0, 299, 359, 376};
  // The index goes into the shared 404-entry arrays. The symbol must lie inside its table, and
  // Tables or UseTables must have run first.
  size_t index = size_t(kOffset[table] + symbol);
  Bits(codes_[index], lengths_[index]);
}

void StreamBuilder::EndOfFile(bool keepTables) {
  Symbol(0, 256);
  // This 0 bit, where NewTablesMarker writes 1, turns symbol 256 into an end of file.
  Bits(0, 1);
  Bits(keepTables ? 0 : 1, 1);
}

void StreamBuilder::NewTablesMarker() {
  Symbol(0, 256);
  Bits(1, 1);
}

std::vector<uint8_t> StreamBuilder::Finish() {
  AlignToByte();
  return bytes_;
}

std::vector<uint8_t> UniformLengths() {
  std::vector<uint8_t> lengths(404, 0);
  for (int i = 0; i < 299; i++) lengths[size_t(i)] = 9;
  for (int i = 299; i < 359; i++) lengths[size_t(i)] = 6;
  for (int i = 359; i < 376; i++) lengths[size_t(i)] = 5;
  for (int i = 376; i < 404; i++) lengths[size_t(i)] = 5;
  return lengths;
}
