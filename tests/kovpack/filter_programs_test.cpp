/*
 * Tests that the bytecode built for each standard filter kind has the length and CRC the machine
 * looks for, so preparing it yields an OP_STANDARD instruction naming that kind. The same bytecode
 * carries our interpreted program after its check byte; changing one spare byte makes the machine
 * interpret it, and the result must match the native run. RunThroughMachine sets up registers and
 * the fixed global area as a filter call does, then returns output, position and the finished
 * flag. Unrecognisable makes that one-byte change. ForgeFilterBytecode must reach any CRC given
 * enough spare room.
 */
#include "kovpack/filter_programs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "helpers/test_bytes.h"
#include "kovpack/filter_assembler.h"
#include "support/crc32.h"
#include "unpack/filter_vm.h"

namespace {

using namespace kovpack;

using Bytes = std::vector<uint8_t>;

constexpr StandardFilterKind kAllKinds[] = {
    StandardFilterKind::E8,    StandardFilterKind::E8E9,  StandardFilterKind::ITANIUM, StandardFilterKind::DELTA,
    StandardFilterKind::RGB,   StandardFilterKind::AUDIO, StandardFilterKind::UPCASE,
};

// Crc32 carries a running state, so the state starts at all ones and the result is inverted,
// giving the value compared with signature.crc.
uint32_t CrcOf(const Bytes& b) { return ~Crc32(0xFFFFFFFFu, b.data(), b.size()); }

// The check byte is the XOR of every later byte: {0x03, 0x01, 0x02} is valid because 0x01 ^ 0x02 =
// 0x03. Empty bytecode is never valid.
bool CheckByteValid(const Bytes& b) {
  uint8_t x = 0;
  for (size_t i = 1; i < b.size(); i++) x ^= b[i];
  return !b.empty() && x == b[0];
}

// The defaulted == compares all three fields, so native and interpreted runs must agree on output,
// final position and whether the run finished.
struct FilterResult {
  Bytes output;
  uint32_t position;
  bool finished;
  bool operator==(const FilterResult&) const = default;
};

// Runs bytecode over a block the way a filter invocation does: block at 0,
// R3 = the global area, R4 = size, the fixed global area filled in.
FilterResult RunThroughMachine(FilterVm& vm, const Bytes& bytecode, const Bytes& block, uint32_t r0, uint32_t r1,
                               uint32_t fileOffset, int* firstOpcode = nullptr) {
  FilterProgram program;
  vm.PrepareFilterProgram(bytecode.data(), bytecode.size(), program);
  if (firstOpcode) *firstOpcode = program.instructions[0].opcode;
  vm.LoadVmMemory(0, block.data(), block.size());
  // R0 to R6 in order: R3 points at the global area, R4 holds the block size, R6 the file offset.
  // The same seven values are also copied into the first 28 bytes of the global area, four bytes
  // each.
  const uint32_t regs[7] = {r0, r1, 0, VM_GLOBAL_ADDRESS, uint32_t(block.size()), 0, fileOffset};
  program.globalData.Resize(VM_FIXED_GLOBAL_SIZE);
  std::memset(program.globalData.data(), 0, VM_FIXED_GLOBAL_SIZE);
  for (int i = 0; i < 7; i++) {
    program.initialRegisters[i] = regs[i];
    std::memcpy(program.globalData.data() + 4 * i, &regs[i], 4);
  }
  uint32_t size = uint32_t(block.size());
  // The programs read the block length and file offset from these fixed global slots as well as
  // from the registers.
  std::memcpy(program.globalData.data() + VM_GLOBAL_BLOCK_LENGTH, &size, 4);
  std::memcpy(program.globalData.data() + VM_GLOBAL_WRITTEN_LOW, &fileOffset, 4);
  FilterResult result;
  result.finished = vm.RunFilterProgram(program);
  result.position = program.outputPosition;
  // Output is read after the run, from where the program left it, for outputLength bytes.
  result.output.assign(vm.Output(program), vm.Output(program) + program.outputLength);
  return result;
}

// The forged bytecode with one free byte changed (and the check byte fixed):
// same length, another CRC, so the machine interprets it.
Bytes Unrecognisable(Bytes bytecode) {
  // The last byte lies past the embedded program (see the size check in the first test), so
  // flipping it leaves the program intact but changes the CRC.
  bytecode.back() ^= 0x40;
  // Byte 0 is recomputed so the check byte stays valid and only the CRC differs.
  SetFilterCheckByte(bytecode);
  return bytecode;
}

TEST(FilterPrograms, ForgedBytecodeSelectsEachStandardFilter) {
  FilterVm vm;
  for (int row = 0; row < STANDARD_FILTER_COUNT; row++) {
    const StandardFilterSignature& signature = StandardFilterSignatures[row];
    SCOPED_TRACE(row);
    const Bytes& bytecode = StandardFilterBytecode(signature.kind);
    ASSERT_EQ(bytecode.size(), signature.length);
    EXPECT_EQ(CrcOf(bytecode), signature.crc);
    EXPECT_TRUE(CheckByteValid(bytecode));

    FilterProgram program;
    vm.PrepareFilterProgram(bytecode.data(), bytecode.size(), program);
    ASSERT_EQ(program.instructions.size(), 2u);
    EXPECT_EQ(program.instructions[0].opcode, OP_STANDARD);
    EXPECT_EQ(program.instructions[0].op1.value, uint32_t(signature.kind));

    // Our program, where there is one, is what the bytecode holds.
    Bytes ours = StandardFilterProgram(signature.kind);
    Bytes lone = AssembleFilterProgram("ret");
    const Bytes& held = ours.empty() ? lone : ours;
    // Forging fails with three spare bytes and succeeds with five, as ForgingSolvesForAnyCrc
    // checks.
    ASSERT_LE(held.size() + 5, bytecode.size());  // a byte to spare, see ForgeFilterBytecode
    // Comparison starts at index 1 because byte 0 is the check byte, which differs between the
    // program and the bytecode.
    EXPECT_TRUE(std::equal(held.begin() + 1, held.end(), bytecode.begin() + 1));

    // One changed byte and it is an ordinary program.
    Bytes changed = Unrecognisable(bytecode);
    vm.PrepareFilterProgram(changed.data(), changed.size(), program);
    EXPECT_NE(program.instructions[0].opcode, OP_STANDARD);
  }
  EXPECT_FALSE(StandardFilterProgram(StandardFilterKind::E8).empty());
  EXPECT_FALSE(StandardFilterProgram(StandardFilterKind::E8E9).empty());
  EXPECT_FALSE(StandardFilterProgram(StandardFilterKind::ITANIUM).empty());
  EXPECT_FALSE(StandardFilterProgram(StandardFilterKind::RGB).empty());
  EXPECT_FALSE(StandardFilterProgram(StandardFilterKind::AUDIO).empty());
}

// The derivation works for any target given a byte to spare, and fails cleanly
// without room.
TEST(FilterPrograms, ForgingSolvesForAnyCrc) {
  std::mt19937 random(21);
  const Bytes program = AssembleFilterProgram("inc r0\nret");
  for (size_t length : {program.size() + 5, program.size() + 6, size_t(100)}) {
    for (int i = 0; i < 20; i++) {
      uint32_t crc = uint32_t(random());
      auto forged = ForgeFilterBytecode(program, length, crc);
      ASSERT_TRUE(forged.has_value()) << length;
      EXPECT_EQ(forged->size(), length);
      EXPECT_EQ(CrcOf(*forged), crc);
      EXPECT_TRUE(CheckByteValid(*forged));
      EXPECT_TRUE(std::equal(program.begin() + 1, program.end(), forged->begin() + 1));
    }
  }
  // Three bytes beyond the program leave no room to reach the target CRC, so no bytecode is
  // returned.
  EXPECT_FALSE(ForgeFilterBytecode(program, program.size() + 3, 0).has_value());
}

// Interpreted, our programs do what the native filters do.
TEST(FilterPrograms, InterpretedProgramsMatchTheNativeFilters) {
  std::mt19937 random(22);
  FilterVm vm;
  // Each case is run three ways: native through OP_STANDARD, our program interpreted, and the
  // changed bytecode, which still holds our program and so must match too.
  auto check = [&](StandardFilterKind kind, const Bytes& block, uint32_t r0, uint32_t r1, uint32_t fileOffset) {
    int opcode = -1;
    FilterResult native = RunThroughMachine(vm, StandardFilterBytecode(kind), block, r0, r1, fileOffset, &opcode);
    ASSERT_EQ(opcode, OP_STANDARD);
    FilterResult interpreted = RunThroughMachine(vm, StandardFilterProgram(kind), block, r0, r1, fileOffset, &opcode);
    ASSERT_NE(opcode, OP_STANDARD);
    EXPECT_TRUE(interpreted.finished);
    EXPECT_TRUE(interpreted == native) << int(kind) << " size " << block.size() << " r0 " << r0 << " r1 " << r1
                                       << " offset " << fileOffset;
    FilterResult changed = RunThroughMachine(vm, Unrecognisable(StandardFilterBytecode(kind)), block, r0, r1, fileOffset);
    EXPECT_TRUE(changed == native);
  };

  // Sizes run from empty and too short for one 5-byte operand up to adjacent pairs, so both sides
  // of each pair are compared.
  for (size_t size : {0, 4, 5, 6, 21, 22, 100, 70000, 0x3BFFF, 0x3C000}) {
    Bytes block = RandomBytes(random, size);
    // E8 or E9 bytes are planted every 1 to 12 bytes, with the operand's top byte often 0 or 0xFF.
    for (size_t i = 0; i + 5 <= size; i += 1 + random() % 12) {
      block[i] = (random() & 1) ? 0xE8 : 0xE9;
      if (random() & 1) block[i + 4] = (random() & 1) ? 0 : 0xFF;  // near the conversion bounds
    }
    // With these offsets, offset plus position crosses 0x80000000 or 0x100000000 inside larger
    // blocks.
    for (uint32_t fileOffset : {0u, 0x7FFFFFF0u, 0xFFFFFF00u}) {
      check(StandardFilterKind::E8, block, 0, 0, fileOffset);
      check(StandardFilterKind::E8E9, block, 0, 0, fileOffset);
    }
    Bytes bundles = block;
    // The first byte of each 16-byte bundle is set to a value in 0x10..0x1F.
    for (size_t pos = 0; pos + 16 <= size; pos += 16) bundles[pos] = uint8_t(0x10 + random() % 16);
    for (uint32_t fileOffset : {0u, 0x12345670u, 0xFFFFFFF0u}) check(StandardFilterKind::ITANIUM, bundles, 0, 0, fileOffset);
  }

  for (size_t size : {0, 2, 3, 100, 3000, 0x1DFFF, 0x1E000}) {
    Bytes block = RandomBytes(random, size);
    for (uint32_t width : {3u, 30u, 999u, 0x10002u})  // whole pixels
      for (uint32_t posR : {0u, 1u, 2u, 0x80000000u}) check(StandardFilterKind::RGB, block, width + 3, posR, 0);
    // Channel counts include 0, all ones and more than the block size.
    for (uint32_t channels : {0u, 1u, 2u, 3u, 7u, 0xFFFFFFFFu, uint32_t(size + 3)})
      check(StandardFilterKind::AUDIO, block, channels, 0, 0);
  }
}

// Where no program of ours fits, the changed bytecode is a lone ret: the block
// comes out as it went in.
TEST(FilterPrograms, PlaceholderBytecodeLeavesTheBlockAlone) {
  std::mt19937 random(23);
  FilterVm vm;
  Bytes block = RandomBytes(random, 500);
  for (auto kind : {StandardFilterKind::DELTA, StandardFilterKind::UPCASE}) {
    // These kinds have no program of ours, so their bytecode carries a lone ret and R0 = 2 is
    // ignored.
    ASSERT_TRUE(StandardFilterProgram(kind).empty());
    int opcode = -1;
    FilterResult result = RunThroughMachine(vm, Unrecognisable(StandardFilterBytecode(kind)), block, 2, 0, 0, &opcode);
    EXPECT_EQ(opcode, OP_RET);
    EXPECT_EQ(result.output, block);
  }
}

}  // namespace
