#include "helpers/lz_test_support.h"

MemoryDecoder::MemoryDecoder() : decoder(&io) { decoder.InitDecompressor(); }

std::vector<uint8_t> MemoryDecoder::Decode(const std::vector<uint8_t>& packed, size_t unpackedSize, bool solid,
                                           int version) {
  std::vector<uint8_t> out(unpackedSize + 1);
  io.SetMemoryInput(packed.data(), packed.size());
  io.UnpackToMemory(out.data(), out.size());
  io.unpackedCrc = 0xFFFFFFFF;
  io.unpackedBytesWritten = 0;
  decoder.unpackedSize = unpackedSize;
  decoder.DecodeFile(version, solid);
  out.resize(io.unpackedBytesWritten < out.size() ? size_t(io.unpackedBytesWritten) : out.size());
  return out;
}

void StreamBuilder::Bits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; i--) {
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

void StreamBuilder::Tables(const std::vector<uint8_t>& lengths404) {
  AlignToByte();
  Bits(0, 2);  // LZ block, lengths not relative to the previous ones
  for (int i = 0; i < 20; i++) Bits(5, 4);
  // Twenty symbols of length 5: symbol i has the code i.
  for (uint8_t length : lengths404) Bits(length, 5);
  lengths_ = lengths404;
}

void StreamBuilder::Symbol(int table, int symbol) {
  static const int kOffset[4] = {0, 299, 359, 376};
  static const int kCount[4] = {299, 60, 17, 28};
  const uint8_t* lengths = lengths_.data() + kOffset[table];
  int count = kCount[table];
  // Canonical code: all shorter codes come first, then the same-length codes
  // of smaller symbols.
  uint32_t code = 0;
  int length = lengths[symbol];
  for (int l = 1; l <= length; l++) {
    code <<= 1;
    for (int s = 0; s < count; s++)
      if (lengths[s] == l && (l < length || s < symbol)) code++;
  }
  Bits(code, length);
}

void StreamBuilder::EndOfFile(bool keepTables) {
  Symbol(0, 256);
  Bits(0, 1);
  Bits(keepTables ? 0 : 1, 1);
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
