/*
 * Computes the reflected CRC-32 by table lookup, with carry-less multiplication for bulk data
 * where the processor offers it. Crc32 builds Crc32Table and the slice tables on first use, folds
 * the largest multiple of 16 bytes with one of the folding routines, and finishes the leftover
 * bytes with Crc32WithTables. The tables and the cached processor answer are shared state for all
 * calls.
 */
#include "support/crc32.h"

#include "support/crc32_folding.h"
#include "support/little_endian.h"

uint32_t Crc32Table[256];

namespace {

// Slicing-by-8: sliceTables[k][b] is the register contribution of byte b when it
// is followed by k zero bytes. sliceTables[0] is Crc32Table itself.
uint32_t sliceTables[8][256];

void BuildSliceTables() {
  for (int i = 0; i < 256; i++) sliceTables[0][i] = Crc32Table[i];
  for (int k = 1; k < 8; k++)
    for (int i = 0; i < 256; i++) {
      uint32_t prev = sliceTables[k - 1][i];
      // Entry k is entry k-1 advanced over one more zero byte: one table step with a zero input
      // byte.
      sliceTables[k][i] = Crc32Table[prev & 0xFF] ^ (prev >> 8);
    }
}

// How Crc32 folds with carry-less multiplication: asked of the processor once.
enum class FoldingSupport { Unknown, Absent, Present, Wide };
FoldingSupport foldingSupport = FoldingSupport::Unknown;

FoldingSupport Folding() {
  if (foldingSupport == FoldingSupport::Unknown) {
    // Asked once; later calls return the cached answer.
    foldingSupport = ProcessorHasWideCarrylessMultiply() ? FoldingSupport::Wide
                     : ProcessorHasCarrylessMultiply()   ? FoldingSupport::Present
                                                         : FoldingSupport::Absent;
  }
  return foldingSupport;
}

}  // namespace

void InitCrc32Table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int step = 0; step < 8; step++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    Crc32Table[i] = c;
  }
  BuildSliceTables();
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  if (Crc32Table[1] == 0) InitCrc32Table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size >= kCrc32FoldMinimum && Folding() != FoldingSupport::Absent) {
    // Example: 100 bytes fold 96, and the last 4 go to the tables.
    size_t folded = size - size % kCrc32FoldBlock;
    if (size >= kCrc32WideFoldMinimum && Folding() == FoldingSupport::Wide)
      crc = Crc32WithWideCarrylessMultiply(crc, p, folded);
    else
      crc = Crc32WithCarrylessMultiply(crc, p, folded);
    p += folded;
    size -= folded;
  }
  return Crc32WithTables(crc, p, size);
}

uint32_t Crc32WithTables(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Single bytes until p is 8-byte aligned, so the eight-byte loop reads aligned words.
  for (; size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--, p++)
    crc = Crc32Table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  for (; size >= 8; size -= 8, p += 8) {
    uint32_t low = crc ^ LoadLittleEndian32(p);
    uint32_t high = LoadLittleEndian32(p + 4);
    // Byte 0 of low has seven bytes after it in this group, so it uses table 7, down to table 0
    // for the last byte of high.
    crc = sliceTables[7][low & 0xFF] ^ sliceTables[6][(low >> 8) & 0xFF] ^
          sliceTables[5][(low >> 16) & 0xFF] ^ sliceTables[4][low >> 24] ^
          sliceTables[3][high & 0xFF] ^ sliceTables[2][(high >> 8) & 0xFF] ^
          sliceTables[1][(high >> 16) & 0xFF] ^ sliceTables[0][high >> 24];
  }
  for (; size > 0; size--, p++) crc = Crc32Table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}
