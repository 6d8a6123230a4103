#pragma once
// Damaged archives on purpose, for the tests of the reader. Each function
// changes the bytes of one volume at a block that ArchiveWriter::Layout()
// reported. Headers must be plain (not encrypted).
#include <cstdint>
#include <span>

#include "kovpack/archive_writer.h"

namespace kovpack::damage {

// Changes one header byte after the CRC was computed (XOR with `mask`).
void ChangeHeaderByte(Bytes& volume, const BlockRecord& block, size_t offsetInHeader, uint8_t mask = 0xFF);

// Changes one byte of the block's data area.
void ChangeDataByte(Bytes& volume, const BlockRecord& block, uint64_t index, uint8_t mask = 0xFF);

// Stores another fileCrc in a file or service header and seals the header
// again: the header is intact, the data's CRC check fails.
void SetFileCrc(Bytes& volume, const BlockRecord& block, uint32_t crc);

// Writes `headSize` (values below 7 included) into the header, CRC untouched.
void SetHeadSize(Bytes& volume, const BlockRecord& block, uint16_t headSize);

// Computes a header's CRC again over the whole header (after other edits).
void ResealHeader(Bytes& volume, const BlockRecord& block);

// Ends the volume after `length` bytes.
void CutAt(Bytes& volume, uint64_t length);

// Inserts bytes (for example a whole block) at `offset`.
void InsertAt(Bytes& volume, uint64_t offset, std::span<const uint8_t> bytes);

// A block of type `type` with LONG_BLOCK and a data area of `dataSize` bytes
// (each byte its offset's low byte): the reader skips it by its data size.
Bytes UnknownBlock(uint8_t type, uint32_t dataSize);

}  // namespace kovpack::damage
