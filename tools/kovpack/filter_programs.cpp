#include "kovpack/filter_programs.h"

#include <array>
#include <map>

#include "kovpack/filter_assembler.h"
#include "support/crc32.h"

namespace {

// Length and CRC-32 of the bytecode that selects each standard filter, by kind.
StandardFilterTarget TargetTable(StandardFilterKind kind) {
  switch (kind) {
    case StandardFilterKind::E8: return {53, 0xAD576887u};
    case StandardFilterKind::E8E9: return {57, 0x3CD7E57Eu};
    case StandardFilterKind::ITANIUM: return {120, 0x3769893Fu};
    case StandardFilterKind::DELTA: return {29, 0x0E06077Du};
    case StandardFilterKind::RGB: return {149, 0x1C2C5DC8u};
    case StandardFilterKind::AUDIO: return {216, 0xBC85E701u};
    case StandardFilterKind::UPCASE: return {40, 0x46B9C560u};
    default: return {0, 0};
  }
}

// E8 and E8E9 (R4 = block size, R6 = file offset of the block). For each call
// (and jump) opcode before the last four bytes, the 32-bit operand after it is
// turned from absolute back to relative: a negative address whose sum with the
// offset is not negative gets 0x1000000 added (its top byte incremented); a
// non-negative one below 0x1000000 (top byte 0) gets the offset subtracted.
// r0 runs one past the opcode byte, so the operand is at [r0] and the offset
// is r0 + r6.
const char* const kE8Body = R"(
convert:
    mov   r5, r0
    add   r5, r6          ; offset of the operand in the file
    mov   r1, [r0]
    sar   r1, 24          ; zero: 0 <= address < 0x1000000; sign: negative
    jz    positive
    jns   skip
    add   r5, [r0]
    js    skip
    inc.b [r0+3]          ; address + 0x1000000
    jmp   skip
positive:
    sub   [r0], r5
skip:
    add   r0, 4
next:
    inc   r0
test:
    cmp   r0, r4
    jbe   loop            ; opcode position r0 - 1 < size - 4
done:
    ret
)";

const char* const kE8Head = R"(
    sub   r4, 4
    cmp   r4, 0x3BFFC     ; size below 4 or from 0x3C000 on: nothing to do
    jae   done
    mov   r0, 1
    jmp   test
loop:
    cmp.b [r0-1], 0xE8
    jnz   next
)";

const char* const kE8E9Head = R"(
    sub   r4, 4
    cmp   r4, 0x3BFFC     ; size below 4 or from 0x3C000 on: nothing to do
    jae   done
    mov   r0, 1
    jmp   test
loop:
    mov.b r1, [r0-1]
    or.b  r1, 1           ; 0xE8 and 0xE9 both become 0xE9
    cmp.b r1, 0xE9
    jnz   next
)";

uint32_t BytecodeCrc(const std::vector<uint8_t>& bytes) { return ~Crc32(0xFFFFFFFFu, bytes.data(), bytes.size()); }

// Solves sum(x_j * columns[j]) = target over GF(2); returns the mask of x, or
// nothing when target is outside the span of the columns.
std::optional<uint32_t> SolveGf2(const std::array<uint32_t, 32>& columns, uint32_t target) {
  // basis[b]: a combination of columns whose highest set bit is b, and which
  // columns (as a mask) it combines.
  std::array<uint32_t, 32> basis{}, combination{};
  for (int j = 0; j < 32; j++) {
    uint32_t v = columns[j], c = 1u << j;
    for (int b = 31; b >= 0 && v != 0; b--) {
      if (((v >> b) & 1) == 0) continue;
      if (basis[b] == 0) {
        basis[b] = v;
        combination[b] = c;
        break;
      }
      v ^= basis[b];
      c ^= combination[b];
    }
  }
  uint32_t x = 0;
  for (int b = 31; b >= 0; b--) {
    if (((target >> b) & 1) == 0) continue;
    if (basis[b] == 0) return std::nullopt;
    target ^= basis[b];
    x ^= combination[b];
  }
  return x;
}

}  // namespace

StandardFilterTarget StandardFilterTargetOf(StandardFilterKind kind) { return TargetTable(kind); }

std::optional<std::vector<uint8_t>> ForgeFilterBytecode(const std::vector<uint8_t>& program, size_t length,
                                                        uint32_t crc) {
  if (program.empty() || program.size() + 4 > length) return std::nullopt;
  for (size_t at = length - 4;; at--) {
    std::vector<uint8_t> bytes(length, 0);
    std::copy(program.begin(), program.end(), bytes.begin());
    SetFilterCheckByte(bytes);
    const uint32_t base = BytecodeCrc(bytes);

    // Flipping one bit of a free byte flips that bit of the check byte too; the
    // CRC changes by a fixed amount for each such flip, whatever the rest holds.
    std::array<uint32_t, 32> columns{};
    for (int j = 0; j < 32; j++) {
      std::vector<uint8_t> flipped = bytes;
      uint8_t bit = uint8_t(1u << (j % 8));
      flipped[at + size_t(j / 8)] ^= bit;
      flipped[0] ^= bit;
      columns[j] = BytecodeCrc(flipped) ^ base;
    }
    if (auto x = SolveGf2(columns, crc ^ base)) {
      for (int j = 0; j < 32; j++)
        if ((*x >> j) & 1) bytes[at + size_t(j / 8)] ^= uint8_t(1u << (j % 8));
      SetFilterCheckByte(bytes);
      if (BytecodeCrc(bytes) == crc) return bytes;
    }
    if (at == program.size()) return std::nullopt;
  }
}

std::string StandardFilterSource(StandardFilterKind kind) {
  switch (kind) {
    case StandardFilterKind::E8: return std::string(kE8Head) + kE8Body;
    case StandardFilterKind::E8E9: return std::string(kE8E9Head) + kE8Body;
    default: return {};
  }
}

std::vector<uint8_t> StandardFilterProgram(StandardFilterKind kind) {
  std::string source = StandardFilterSource(kind);
  if (source.empty()) return {};
  return AssembleFilterProgram(source);
}

const std::vector<uint8_t>& StandardFilterBytecode(StandardFilterKind kind) {
  // Made once per kind; the packer forges them on one thread.
  static std::map<StandardFilterKind, std::vector<uint8_t>> made;
  auto found = made.find(kind);
  if (found != made.end()) return found->second;

  StandardFilterTarget target = TargetTable(kind);
  std::vector<uint8_t> program = StandardFilterProgram(kind);
  std::optional<std::vector<uint8_t>> forged;
  if (!program.empty()) forged = ForgeFilterBytecode(program, target.length, target.crc);
  if (!forged) forged = ForgeFilterBytecode(AssembleFilterProgram("ret"), target.length, target.crc);
  return made.emplace(kind, forged.value_or(std::vector<uint8_t>{})).first->second;
}
