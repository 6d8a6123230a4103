/*
 * Holds the filter programs as assembly source and turns them into the bytecode that FilterBlock
 * puts into each filter record. A standard filter is selected by the length and CRC-32 of its
 * bytecode, so StandardFilterBytecode assembles our program for a kind, pads it to the table's
 * length and solves four free bytes, as a linear system over GF(2), until the CRC-32 matches; a
 * bare ret stands in when the program cannot be made to fit. Those results are cached per kind
 * behind a mutex, while the word-delta and x86-64 programs are assembled once and used without any
 * CRC target. The E8, E8E9 and x86-64 sources share one operand step, spliced between a head that
 * scans for opcodes and a tail that steps past the operand.
 */
#include "kovpack/filter_programs.h"

#include <array>
#include <map>

#include "kovpack/filter_assembler.h"
#include "kovpack/task_pool.h"
#include "support/crc32.h"

namespace kovpack {

namespace {

// Length and CRC-32 of the bytecode that selects each standard filter, by kind.
StandardFilterTarget TargetTable(StandardFilterKind kind) {
  // Only the kinds listed here have a target; the length bounds the bytecode that
  // ForgeFilterBytecode may produce.
  switch (kind) {
    case StandardFilterKind::E8: return {53, 0xAD576887u};
    case StandardFilterKind::E8E9: return {57, 0x3CD7E57Eu};
    case StandardFilterKind::ITANIUM: return {120, 0x3769893Fu};
    case StandardFilterKind::DELTA: return {29, 0x0E06077Du};
    case StandardFilterKind::RGB: return {149, 0x1C2C5DC8u};
    case StandardFilterKind::AUDIO: return {216, 0xBC85E701u};
    case StandardFilterKind::UPCASE: return {40, 0x46B9C560u};
    // A length of 0 makes every forge fail (program size plus 4 exceeds it), so
    // StandardFilterBytecode caches an empty vector for such a kind.
    default: return {0, 0};
  }
}

// The step that E8, E8E9 and the x86-64 code filter share: the 32-bit operand
// at [r0] is turned from absolute back to relative (R6 = file offset of the
// block, so the operand's offset is r0 + r6): a negative address whose sum with
// the offset is not negative gets 0x1000000 added (its top byte incremented); a
// non-negative one below 0x1000000 (top byte 0) gets the offset subtracted.
// r1 and r5 are scratch; the step ends at the label skip.
const char* const kOperandToRelative = R"(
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
)";

// E8 and E8E9 (R4 = block size): the operand after each call (and jump) opcode
// before the last four bytes. r0 runs one past the opcode byte, so the operand
// is at [r0].
const char* const kE8Tail = R"(
    add   r0, 4
next:
    inc   r0
test:
    cmp   r0, r4
    jbe   loop            ; opcode position r0 - 1 < size - 4
done:
    ret
)";

// This head is followed by the "convert:" label, kOperandToRelative and kE8Tail, and the jnz next
// falls through into the conversion. After sub 5 and inc, r4 is size - 4; for a block of 10 bytes
// that is 6, so opcodes are checked at positions 0..5 and the last operand ends at byte 9.
const char* const kE8Head = R"(
    cmp   r4, r3          ; from the global area's address (0x3C000) on, or
    jae   done            ; negative: nothing to do
    sub   r4, 5           ; below 5 bytes there is no operand to convert
    jb    done
    inc   r4
    mov   r0, 1
loop:
    cmp.b [r0-1], 0xE8
    jnz   next
)";

// Identical to kE8Head except for the opcode test, which folds bit 0 so that one compare accepts
// both call and jump.
const char* const kE8E9Head = R"(
    cmp   r4, r3          ; from the global area's address (0x3C000) on, or
    jae   done            ; negative: nothing to do
    sub   r4, 5           ; below 5 bytes there is no operand to convert
    jb    done
    inc   r4
    mov   r0, 1
loop:
    mov.b r1, [r0-1]
    or.b  r1, 1           ; 0xE8 and 0xE9 both become 0xE9
    cmp.b r1, 0xE9
    jnz   next
)";

// The bound 0x3BFEB is 0x3C000 - 21, and the unsigned jae also rejects sizes below 21, because
// subtracting 21 from them wraps around to a large value.
const char* const kItaniumSource = R"(
; ITANIUM (R4 = block size, R6 = file offset). Every 16-byte bundle whose
; template marks branch slots has, in each such slot whose 4-bit opcode field
; is 5, a 20-bit target that the packer made absolute; the bundle number
; (file offset / 16) is subtracted from it again.
;   r0  bundle position            r1  slot mask of the template
;   r2  12 - shift of the slot's fields within their words
;   r3  address of the slot's target field word (the opcode word is 3 later)
;   r4  size - 21 (bundles start below it)
;   r6  bundle number << 12 (only its low 20 bits matter)
;   r5, r7  scratch (the stack is not used; the run ends by jumping past the end)
    sub   r4, 21
    cmp   r4, 0x3BFEB           ; size below 21 or from 0x3C000 on: nothing to do
    jae   done
    shr   r6, 4
    shl   r6, 12
    sub   r0, r0
    jmp   test
bundle:
    movzx r5, [r0]
    test  r5, 0x10              ; templates 16..31 may hold branches
    jz    next
    and   r5, 14
    shl   r5, 1                 ; (template - 16) / 2 selects a nibble
    mov   r1, 0x04047064        ; slot masks 4 6 0 7 4 0 4 0
    shr   r1, r5
    mov   r2, 10                ; slot 0: fields at bits 18 and 42, shift 2
    mov   r3, r0
    add   r3, 2
slot:
    test  r1, 1
    jz    nextslot
    mov   r5, [r3+3]
    shl   r5, r2
    shr   r5, 12
    and   r5, 15
    cmp   r5, 5
    jnz   nextslot
    mov   r5, [r3]
    shl   r5, r2                ; the 20-bit target now fills bits 12..31
    mov   r7, r5
    sub   r7, r6
    xor   r7, r5                ; the bits that change, all within the field
    shr   r7, r2
    xor   [r3], r7
nextslot:
    shr   r1, 1
    add   r3, 5                 ; the next slot's fields are 41 bits on:
    dec   r2                    ; 5 bytes and one more bit of shift
    cmp   r2, 7
    jnz   slot
next:
    add   r0, 16
    add   r6, 0x1000
test:
    cmp   r0, r4
    jb    bundle
done:
    jmp   0xFFFF                ; past the last instruction: the run ends
)";

// The output is written at size + i, so the block and its output together need 2 * size bytes;
// 0x1E000 * 2 = 0x3C000 is the global area's address, the limit that kCopyingBlock keeps below in
// the planner. FilterBlock passes width + 3 as R0, which the program takes 3 back off.
const char* const kRgbSource = R"(
; RGB (R4 = block size, R0 = bytes per row + 3, R1 = position of the first red
; byte). The output goes after the block. Each component is rebuilt from the
; differences to its prediction from the left (prev), upper (U) and upper-left
; (L) neighbours, choosing the one closest to prev + U - L; then green is added
; back to red and blue.
;   r0  bytes per row              r1  prev: the component's last output byte
;   r4  size                       r5  next input byte
;   r6  output address (size + i)  r2, r3, r7  scratch
;   [-4] component - 3, [-8] position of red (memory just below the top)
    mov   [r3+0x20], r4         ; the output starts after the block
    cmp   r4, 0x1E000           ; sizes from 0x1E000 on: nothing to do
    jae   done
    test  r1, r1
    js    done
    mov   [-8], r1
    sub   r0, 3
    mov   [-4], -4
    sub   r5, r5
component:
    inc   [-4]
    jz    green                 ; after the third component
    mov   r6, [-4]
    add   r6, r4                ; size + component - 3: advanced by 3 below
    sub   r1, r1
    jmp   advance
pixel:
    mov   r2, r6
    sub   r2, r0                ; address of U: size + i - width
    mov   r3, r2
    sub   r3, r4
    cmp   r3, 3                 ; no upper row yet: predict prev
    js    store
    movzx r3, [r2]              ; U
    movzx r7, [r2-3]            ; L
    mov   r2, r3                ; pc = |prev + U - 2L|
    add   r2, r1
    sub   r2, r7
    sub   r2, r7
    jns   pc_done
    neg   r2
pc_done:
    sub   r3, r7                ; pa = |U - L|
    jns   pa_done
    neg   r3
pa_done:
    neg   r7                    ; pb = |prev - L|
    add   r7, r1
    jns   pb_done
    neg   r7
pb_done:
    cmp   r3, r7
    ja    not_prev
    cmp   r3, r2
    jbe   store                 ; pa smallest: prev
not_prev:
    mov   r3, r6
    sub   r3, r0
    movzx r1, [r3-3]            ; L, unless pb <= pc
    cmp   r7, r2
    ja    store
    movzx r1, [r3]              ; U
store:
    sub.b r1, [r5]
    inc   r5
    mov.b [r6], r1
advance:
    add   r6, 3
test:
    mov   r2, r6
    sub   r2, r4
    cmp   r2, r4
    jb    pixel
    jmp   component
green:
    mov   r6, [-8]
    add   r6, r4
green_test:
    mov   r2, r6
    sub   r2, r4
    add   r2, 2
    cmp   r2, r4
    jae   done
    mov.b r3, [r6+1]
    add.b [r6], r3
    add.b [r6+2], r3
    add   r6, 3
    jmp   green_test
done:
    ret
)";

// Like RGB, the output follows the block, hence the same limit of 0x1E000. The clear loop stops at
// -192, which is r7 + 64, so it zeroes the state and the sums of the previous channel but keeps
// the channel counter.
const char* const kAudioSource = R"(
; AUDIO (R4 = block size, R0 = channels). The output goes after the block.
; Each channel's samples are predicted from the last output byte and three
; weighted past deltas; every 32 samples the weight whose change would have
; given the smallest error sum moves by one, within -17..16.
;   r0  channels          r4  size          r5  next input byte
;   r6  output address (size + i)           r1, r2, r3  scratch
;   r7  = -256: a state block at the top of memory (addresses wrap):
;       +0 D1 +4 K1 +8 D2 +12 K2 +16 D3 +20 K3 +24 prevByte
;       +32..+56 the seven error sums  +60 sample count  +64 channel
;   Since r7 stays above the memory size, the final ret ends the run.
    mov   [r3+0x20], r4         ; the output starts after the block
    cmp   r4, 0x1E000           ; sizes from 0x1E000 on: nothing to do
    jae   done
    test  r0, r0
    js    done
    mov   r7, -256
    mov   [r7+64], 0
    sub   r5, r5
channel:
    mov   r6, [r7+64]
    cmp   r6, r0
    jae   done
    inc   [r7+64]
    add   r6, r4
    mov   r1, r7
clear:
    mov   [r1], 0
    add   r1, 4
    cmp   r1, -192              ; up to the channel number
    jnz   clear
    jmp   test
sample:
    movsx r2, [r5]
    shl   r2, 3                 ; D: the input byte, signed, times 8
    mov   r1, r2
    jns   d_done
    neg   r1
d_done:
    add   [r7+32], r1
    mov   r3, [r7+24]           ; 8 prevByte + K1 D1 + K2 D2 + K3 D3
    shl   r3, 3
weigh:                          ; r7 walks over (Dj, Kj)
    mov   r1, [r7+4]
    mul   r1, [r7]
    add   r3, r1
    mov   r1, r2                ; |D - Dj|
    sub   r1, [r7]
    jns   minus_done
    neg   r1
minus_done:
    add   [r7+36], r1
    mov   r1, r2                ; |D + Dj|
    add   r1, [r7]
    jns   plus_done
    neg   r1
plus_done:
    add   [r7+40], r1
    add   r7, 8
    cmp   r7, -232
    jnz   weigh
    sub   r7, 24
    shr   r3, 3
    sub.b r3, [r5]
    inc   r5
    movzx r3, r3                ; the output byte
    mov.b [r6], r3
    mov   r1, r3
    sub   r1, [r7+24]
    movsx r1, r1                ; prevDelta
    mov   [r7+24], r3           ; prevByte
    mov   r2, r1                ; for the next sample: D1 = prevDelta,
    xchg  r1, [r7]              ; D2 = prevDelta - D1, D3 = D2
    sub   r2, r1
    xchg  r2, [r7+8]
    mov   [r7+16], r2
    test  [r7+60], 31           ; every 32 samples, from the first on:
    jnz   advance
    mov   r1, r7                ; find the smallest sum, clearing them all
    add   r1, 32
    mov   r3, -1
find:
    cmp   [r1], r3
    jae   keep
    mov   r3, [r1]
    mov   r2, r1
keep:
    mov   [r1], 0
    add   r1, 4
    cmp   r1, -196
    jnz   find
    sub   r2, r7
    sub   r2, 36                ; 4 (m - 1), m the index of the smallest sum
    js    advance               ; m = 0: no change
    mov   r1, r2                ; odd m lowers weight (m + 1) / 2, even m raises m / 2
    and   r1, 4
    shr   r1, 1
    dec   r1
    or    r2, 4                 ; weight j is at 8 j - 4
    add   r2, r7
    add   r1, [r2]
    mov   r3, r1
    add   r3, 17                ; the weights stay within -17..16
    cmp   r3, 34
    jae   advance
    mov   [r2], r1
advance:
    inc   [r7+60]
    add   r6, r0
test:
    mov   r1, r6
    sub   r1, r4
    cmp   r1, r4
    jb    sample
    jmp   channel
done:
    ret
)";

// The values are restored in ascending order and each adds the value 2 * R0 bytes before it, which
// has already been restored, so a run of differences adds up again. With two channels, the value
// at byte 4 gets the one at byte 0, byte 6 gets byte 2, and so on, until a value would reach past
// the block's end.
const char* const kWordDeltaSource = R"(
; Word delta (R4 = block size, R0 = channels): adds back to each 16-bit value
; the value R0 places before it, in place.
    cmp   r4, r3                ; from the global area's address on: nothing to do
    jae   done
    mov   r1, r0
    shl   r1, 1                 ; the distance in bytes
    mov   r2, r1
loop:
    mov   r3, r2
    add   r3, 2
    cmp   r3, r4
    ja    done
    mov   r3, r2
    sub   r3, r1
    mov   r5, [r3]
    add   r5, [r2]              ; the low 16 bits are the value
    mov.b [r2], r5
    shr   r5, 8
    mov.b [r2+1], r5
    add   r2, 2
    jmp   loop
done:
    ret
)";

// Unlike the E8 head, this has no "convert:" label: the final inc r0 falls straight into
// kOperandToRelative, which X64CodeBytecode places between this head and kX64CodeTail. With r4 =
// size - 6, an opcode at size - 6 leaves the ModRM byte and the 4-byte displacement exactly inside
// the block.
const char* const kX64CodeHead = R"(
; x86-64 code (R4 = block size, R6 = file offset): the operand after each 0xE8
; and 0xE9, and the displacement after a RIP-relative ModRM byte (mod 00, r/m
; 101) that follows one of the opcodes of IsRipRelativeOpcode, go back from
; absolute to relative as in the E8 filter. Opcodes are looked for at r0 up to
; size - 6; the scan goes on after a converted operand.
;   r0  opcode position, then operand position     r4  size - 6
;   r1, r5  scratch
    cmp   r4, r3            ; from the global area's address (0x3C000) on, or
    jae   done              ; negative: nothing to do
    sub   r4, 6             ; below 6 bytes no opcode has a whole operand
    jb    done
    sub   r0, r0
    jmp   test
loop:
    movzx r1, [r0]
    or    r1, 1             ; 0xE8 and 0xE9 both become 0xE9
    cmp   r1, 0xE9
    jz    call
    movzx r1, [r0+1]
    and   r1, 0xC7
    cmp   r1, 5
    jnz   next
    movzx r1, [r0]
    cmp   r1, 0x8D
    jz    relative
    cmp   r1, 0x8B
    jz    relative
    cmp   r1, 0xFF
    jz    relative
    cmp   r1, 0x89
    jz    relative
    cmp   r1, 0xF6
    jz    relative
    cmp   r1, 0xB7
    jz    relative
    cmp   r1, 0xB6
    jz    relative
    cmp   r1, 0xC7
    jz    relative
    cmp   r1, 0x83
    jz    relative
    cmp   r1, 0x3B
    jz    relative
    cmp   r1, 0x39
    jnz   next
relative:
    inc   r0                ; past the ModRM byte
call:
    inc   r0                ; r0: the operand
)";

// Together with the inc at next, r0 moves 4 past the operand's first byte, so the next opcode is
// searched for right after the converted operand.
const char* const kX64CodeTail = R"(
    add   r0, 3             ; the last operand byte; the scan goes on after it
next:
    inc   r0
test:
    cmp   r0, r4
    jbe   loop
done:
    ret
)";

// CRC-32 with the register started at all ones and the result inverted, the value the target table
// is compared against.
uint32_t BytecodeCrc(const std::vector<uint8_t>& bytes) { return ~Crc32(0xFFFFFFFFu, bytes.data(), bytes.size()); }

// Solves sum(x_j * columns[j]) = target over GF(2); returns the mask of x, or
// nothing when target is outside the span of the columns.
std::optional<uint32_t> SolveGf2(const std::array<uint32_t, 32>& columns, uint32_t target) {
  // basis[b]: a combination of columns whose highest set bit is b, and which
  // columns (as a mask) it combines.
  std::array<uint32_t, 32> basis{}, combination{};
  // Gaussian elimination, one column at a time: each column is reduced by the existing basis
  // vectors from its highest bit down, while c tracks which original columns make up the
  // remainder.
  for (int j = 0; j < 32; j++) {
    uint32_t v = columns[j], c = 1u << j;
    for (int b = 31; b >= 0 && v != 0; b--) {
      if (((v >> b) & 1) == 0) continue;
      // A fresh leading bit is stored; a column that reduces to zero depends on earlier ones and
      // adds nothing.
      if (basis[b] == 0) {
        basis[b] = v;
        combination[b] = c;
        break;
      }
      v ^= basis[b];
      c ^= combination[b];
    }
  }
  // Back-substitution from the top bit. For example, with columns {0b01, 0b11} and target 0b10,
  // bit 1 uses basis 0b11 and leaves 0b01, then bit 0 uses basis 0b01, so x = 0b11 and 0b01 ^ 0b11
  // = 0b10.
  uint32_t x = 0;
  for (int b = 31; b >= 0; b--) {
    if (((target >> b) & 1) == 0) continue;
    // Target has a bit that no combination of the columns can produce.
    if (basis[b] == 0) return std::nullopt;
    target ^= basis[b];
    x ^= combination[b];
  }
  return x;
}

// Sets bytes[at..at+3] so that the whole has CRC-32 `crc` with a valid check
// byte; nothing when this arrangement has no solution.
std::optional<std::vector<uint8_t>> SolveFreeBytes(std::vector<uint8_t> bytes, size_t at, uint32_t crc) {
  // The base CRC is taken with the check byte already set, the same state in which every column is
  // measured.
  SetFilterCheckByte(bytes);
  const uint32_t base = BytecodeCrc(bytes);
  // Flipping one bit of a free byte flips that bit of the check byte too; the
  // CRC changes by a fixed amount for each such flip, whatever the rest holds.
  std::array<uint32_t, 32> columns{};
  // One column for each of the 32 bits in bytes[at..at+3]; byte 0 is flipped along with the free
  // byte, as the check byte would be.
  for (int j = 0; j < 32; j++) {
    std::vector<uint8_t> flipped = bytes;
    uint8_t bit = uint8_t(1u << (j % 8));
    flipped[at + size_t(j / 8)] ^= bit;
    flipped[0] ^= bit;
    columns[j] = BytecodeCrc(flipped) ^ base;
  }
  // The difference still needed, crc ^ base, is what the chosen flips have to add up to.
  std::optional<uint32_t> x = SolveGf2(columns, crc ^ base);
  if (!x) return std::nullopt;
  for (int j = 0; j < 32; j++)
    if ((*x >> j) & 1) bytes[at + size_t(j / 8)] ^= uint8_t(1u << (j % 8));
  // The check byte is recomputed and the CRC compared again, so if the result does not match, the
  // caller gets nothing instead of bytes that are wrong.
  SetFilterCheckByte(bytes);
  if (BytecodeCrc(bytes) != crc) return std::nullopt;
  return bytes;
}

}  // namespace

// Public access to the length and CRC target of a kind.
StandardFilterTarget StandardFilterTargetOf(StandardFilterKind kind) { return TargetTable(kind); }

std::optional<std::vector<uint8_t>> ForgeFilterBytecode(const std::vector<uint8_t>& program, size_t length,
                                                        uint32_t crc) {
  // There must be room for the program and four free bytes after it; an empty program is refused.
  if (program.empty() || program.size() + 4 > length) return std::nullopt;
  // The free bytes start at the very end and move back by one per round, until they sit right
  // after the program at program.size(), where the loop stops; at never goes below that, so it
  // cannot wrap.
  for (size_t at = length - 4;; at--) {
    // A padding byte outside the four free bytes, when there is one: each of
    // its values gives another system to solve.
    size_t spare = at > program.size() ? program.size() : at + 4 < length ? at + 4 : 0;
    // Each of the 256 values of the spare byte changes the base CRC, which gives another chance
    // when the columns do not span the target.
    for (int tweak = 0; tweak < (spare ? 256 : 1); tweak++) {
      // The padding beyond the program is zero, apart from the spare byte and the solved bytes.
      std::vector<uint8_t> bytes(length, 0);
      std::copy(program.begin(), program.end(), bytes.begin());
      if (spare) bytes[spare] = uint8_t(tweak);
      if (auto solved = SolveFreeBytes(bytes, at, crc)) return solved;
    }
    if (at == program.size()) return std::nullopt;
  }
}

// The shared operand step is spliced between each head and its tail; kOperandToRelative ends at
// label skip, which falls into kE8Tail's add r0, 4.
std::string StandardFilterSource(StandardFilterKind kind) {
  switch (kind) {
    case StandardFilterKind::E8: return std::string(kE8Head) + "convert:\n" + kOperandToRelative + kE8Tail;
    case StandardFilterKind::E8E9: return std::string(kE8E9Head) + "convert:\n" + kOperandToRelative + kE8Tail;
    case StandardFilterKind::ITANIUM: return kItaniumSource;
    case StandardFilterKind::RGB: return kRgbSource;
    case StandardFilterKind::AUDIO: return kAudioSource;
    // A kind without a source is forged from a bare ret in StandardFilterBytecode.
    default: return {};  // DELTA and UPCASE: no program of ours fits 29 and 40 bytes
  }
}

// An empty source gives an empty program, which StandardFilterBytecode then replaces with the ret
// fallback.
std::vector<uint8_t> StandardFilterProgram(StandardFilterKind kind) {
  std::string source = StandardFilterSource(kind);
  if (source.empty()) return {};
  return AssembleFilterProgram(source);
}

// A function-local static, assembled on first use; C++ makes that first initialization run exactly
// once, even across threads.
const std::vector<uint8_t>& WordDeltaBytecode() {
  static const std::vector<uint8_t> bytecode = AssembleFilterProgram(kWordDeltaSource);
  return bytecode;
}

// The x86-64 program has no target length or CRC, so it is used exactly as assembled.
const std::vector<uint8_t>& X64CodeBytecode() {
  static const std::vector<uint8_t> bytecode = AssembleFilterProgram(std::string(kX64CodeHead) + kOperandToRelative + kX64CodeTail);
  return bytecode;
}

const std::vector<uint8_t>& StandardFilterBytecode(StandardFilterKind kind) {
  // Made once per kind, by whichever of the packer's threads asks first; the
  // entries of a map stay where they are, so the reference stays valid.
  static Mutex mutex;
  static std::map<StandardFilterKind, std::vector<uint8_t>> made;
  // The lock covers both the lookup and the forging, so two threads asking for the same kind never
  // both insert it.
  Lock lock(mutex);
  auto found = made.find(kind);
  if (found != made.end()) return found->second;

  StandardFilterTarget target = TargetTable(kind);
  std::vector<uint8_t> program = StandardFilterProgram(kind);
  std::optional<std::vector<uint8_t>> forged;
  // Forging can fail when the program does not fit in the target length or no spare value solves
  // the system.
  if (!program.empty()) forged = ForgeFilterBytecode(program, target.length, target.crc);
  // The fallback is a bare ret padded to the target length; the CRC still selects the standard
  // filter by kind.
  if (!forged) forged = ForgeFilterBytecode(AssembleFilterProgram("ret"), target.length, target.crc);
  // If even the fallback fails, an empty vector is cached, so the same kind is never retried.
  return made.emplace(kind, forged.value_or(std::vector<uint8_t>{})).first->second;
}

}  // namespace kovpack
