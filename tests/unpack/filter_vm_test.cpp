#include "unpack/filter_vm.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kovpack/filter_assembler.h"

namespace {

using namespace kovpack;

// Bytecode from a string of '0' and '1' (other characters ignored), padded with
// zero bits; the check byte is prepended.
std::vector<uint8_t> Bits(const std::string& bits) {
  std::vector<uint8_t> bytes(1, 0);
  int used = 8;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (c == '1') bytes.back() |= uint8_t(0x80 >> used);
    used++;
  }
  SetFilterCheckByte(bytes);
  return bytes;
}

uint32_t Word(const uint8_t* memory, uint32_t address) {
  uint32_t v;
  std::memcpy(&v, memory + address, 4);
  return v;
}
void PutWord(uint8_t* memory, uint32_t address, uint32_t v) { std::memcpy(memory + address, &v, 4); }

class FilterVmTest : public ::testing::Test {
 protected:
  void SetUp() override { vm.Allocate(); }

  void Prepare(const std::vector<uint8_t>& bytecode) {
    vm.PrepareFilterProgram(bytecode.data(), bytecode.size(), program);
  }
  // Assembles, prepares and runs with the given R0..R6 and the fixed 64 bytes
  // of global data zeroed; returns whether the run finished within the budget.
  bool Run(const std::string& source, std::array<uint32_t, 7> regs = {}) {
    Prepare(AssembleFilterProgram(source));
    for (int i = 0; i < 7; i++) program.initialRegisters[i] = regs[i];
    program.globalData.Resize(VM_FIXED_GLOBAL_SIZE);
    std::memset(program.globalData.data(), 0, VM_FIXED_GLOBAL_SIZE);
    return vm.RunFilterProgram(program);
  }

  FilterVm vm;
  FilterProgram program;
};

TEST_F(FilterVmTest, BytecodeWithoutInstructionsOrWithWrongCheckByteIsALoneReturn) {
  Prepare({0x00});
  ASSERT_EQ(program.instructions.size(), 1u);
  EXPECT_EQ(program.instructions[0].opcode, OP_RET);

  std::vector<uint8_t> code = AssembleFilterProgram("inc r0\ninc r1");
  code[0] ^= 1;
  Prepare(code);
  ASSERT_EQ(program.instructions.size(), 1u);
  EXPECT_EQ(program.instructions[0].opcode, OP_RET);
}

// Each operand form, read from hand-written bits.
TEST_F(FilterVmTest, OperandEncodings) {
  Prepare(Bits("0"                             // no static data
               "0000 0 1101 00 01 00100000"    // mov r5, 32 (8-bit number)
               "0000 1 010011 00 11111111"     // mov.b [r3], 0xFF
               "0000 0 0110101 00 0101 1010"   // mov [r5+5], r2
               "0000 0 0111 10 0001001000110100 1000" // mov [0x1234], r0
               "100000 00 01 0000 11111110"));  // jmp -2 (0xFFFFFFFE, absolute)
  // (The zero bits that pad the last byte read as one more instruction.)
  ASSERT_GE(program.instructions.size(), 6u);
  const PreparedInstruction* in = program.instructions.data();
  EXPECT_EQ(in[0].op1.kind, OPERAND_REGISTER);
  EXPECT_EQ(in[0].op1.value, 5u);
  EXPECT_EQ(in[0].op2.kind, OPERAND_IMMEDIATE);
  EXPECT_EQ(in[0].op2.value, 32u);
  EXPECT_TRUE(in[1].byteMode);
  EXPECT_EQ(in[1].op1.kind, OPERAND_MEMORY);
  EXPECT_EQ(in[1].op1.location, 3);
  EXPECT_EQ(in[1].op1.base, 0u);
  EXPECT_EQ(in[1].op2.value, 0xFFu);
  EXPECT_EQ(in[2].op1.location, 5);
  EXPECT_EQ(in[2].op1.base, 5u);
  EXPECT_EQ(in[2].op2.value, 2u);
  EXPECT_EQ(in[3].op1.location, VM_ZERO_LOCATION);
  EXPECT_EQ(in[3].op1.base, 0x1234u);
  EXPECT_EQ(in[3].op2.value, 0u);
  EXPECT_EQ(in[4].opcode, OP_JMP);
  EXPECT_EQ(in[4].op1.value, 0xFFFFFFFEu - 256u);
  EXPECT_EQ(program.instructions[program.instructions.size() - 1].opcode, OP_RET);
}

TEST_F(FilterVmTest, StaticDataIsReadBeforeTheInstructions) {
  Prepare(AssembleFilterProgram("ret", {1, 2, 3, 0xFE}));
  ASSERT_EQ(program.staticData.size(), 4u);
  EXPECT_EQ(program.staticData[3], 0xFE);
  EXPECT_EQ(program.instructions[0].opcode, OP_RET);
}

// Jump immediates below 256 are relative to the instruction in four ranges.
TEST_F(FilterVmTest, JumpConversion) {
  const std::string print = "111111 ";
  struct Case {
    int index;       // instruction that jumps
    std::string d;   // immediate as a variable-length number
    uint32_t target;
  } cases[] = {
      {5, "00 0011", 8},              // 3: forward
      {20, "01 11111010", 6},         // 250: back by 14
      {3, "00 1101", 0},              // 13: back by 3
      {2, "01 00010000", 10},         // 16: forward by 8
      {0, "10 0000000100000111", 7},  // 256 + 7: absolute
      {1, "01 10000111", 128},        // 135: forward by 127
      {130, "01 10001000", 2},        // 136: back by 128
  };
  for (const Case& c : cases) {
    std::string bits = "0";
    for (int i = 0; i < c.index; i++) bits += print;
    bits += "100000 00 " + c.d;  // jmp
    Prepare(Bits(bits));
    ASSERT_GT(program.instructions.size(), size_t(c.index)) << c.d;
    EXPECT_EQ(program.instructions[c.index].opcode, OP_JMP);
    EXPECT_EQ(program.instructions[c.index].op1.value, c.target) << c.d;
  }
}

struct InstructionCase {
  const char* name;
  const char* source;
  std::array<uint32_t, 7> registers;
  int reg;             // register to check
  uint32_t value;      // its expected value
  uint32_t flags;      // expected flags word
};

// Arithmetic, logic and flags, one instruction (or a short sequence) each.
TEST_F(FilterVmTest, InstructionResultsAndFlags) {
  constexpr uint32_t C = VM_FLAG_CARRY, Z = VM_FLAG_ZERO, S = VM_FLAG_SIGN;
  const InstructionCase cases[] = {
      {"mov", "mov r1, r2", {0, 0, 7}, 1, 7, 0},
      {"add byte wraps", "add.b r0, r1", {0x80, 0x80}, 0, 0, Z | C},
      {"add byte sign is bit 7", "add.b r0, r1", {0x1234560F, 0x71}, 0, 0x12345680, S},
      {"add carry", "add r0, r1", {0xFFFFFFFF, 2}, 0, 1, C},
      {"add sign", "add r0, 1", {0x7FFFFFFF}, 0, 0x80000000, S},
      {"sub borrow", "sub r0, 1", {0}, 0, 0xFFFFFFFF, C | S},
      {"sub zero", "sub r0, r1", {5, 5}, 0, 0, Z},
      {"sub byte keeps 32-bit flags", "sub.b r0, r1", {1, 2}, 0, 0xFF, C | S},
      {"cmp", "cmp r0, r1", {3, 2}, 0, 3, 0},
      {"cmp below", "cmp r0, r1", {2, 3}, 0, 2, C | S},
      {"inc byte", "inc.b r0", {0x1FF}, 0, 0x100, Z},
      {"inc", "inc r0", {0x7FFFFFFF}, 0, 0x80000000, S},
      {"dec byte", "dec.b r0", {0}, 0, 0xFF, S},
      {"dec to zero", "dec r0", {1}, 0, 0, Z},
      {"xor", "xor r0, r0", {9}, 0, 0, Z},
      {"and", "and r0, r1", {0xF0000000, 0x80000001}, 0, 0x80000000, S},
      {"or", "or r0, 0x10", {1}, 0, 0x11, 0},
      {"test keeps operands", "test r0, r1", {6, 1}, 0, 6, Z},
      {"not keeps flags", "cmp r1, r1\nnot r0", {0x0F0F0F0F}, 0, 0xF0F0F0F0, Z},
      {"not byte", "not.b r0", {0x12345600}, 0, 0x123456FF, 0},
      {"neg", "neg r0", {1}, 0, 0xFFFFFFFF, C | S},
      {"neg zero", "neg r0", {0}, 0, 0, Z},
      {"shl", "shl r0, 4", {0x18000001}, 0, 0x80000010, C | S},
      {"shl by 0 takes carry from bit 0", "shl r0, 0", {3}, 0, 3, C},
      {"shl by 32 is by 0", "shl r0, 32", {2}, 0, 2, 0},
      {"shr", "shr r0, 4", {0x18}, 0, 1, C},
      {"shr to zero", "shr r0, 1", {1}, 0, 0, C | Z},
      {"sar", "sar r0, 4", {0x80000008}, 0, 0xF8000000, C | S},
      {"sar byte is zero-extended", "sar.b r0, 1", {0x80}, 0, 0x40, 0},
      {"mul", "mul r0, r1", {0x10000, 0x10001}, 0, 0x10000, 0},
      {"div", "div r0, r1", {100, 7}, 0, 14, 0},
      {"div by zero does nothing", "div r0, r1", {100, 0}, 0, 100, 0},
      {"adc with carry", "cmp r2, r3\nadc r0, r1", {1, 2, 0, 1}, 0, 4, 0},
      {"adc carry out on equal", "cmp r2, r3\nadc r0, r1", {5, 0xFFFFFFFF, 0, 1}, 0, 5, C},
      {"adc byte", "cmp r2, r3\nadc.b r0, r1", {0xFF, 0, 0, 1}, 0, 0, C | Z},
      {"sbb with carry", "cmp r2, r3\nsbb r0, r1", {5, 2, 0, 1}, 0, 2, 0},
      {"sbb borrow", "sbb r0, r1", {0, 1}, 0, 0xFFFFFFFF, C | S},
      {"movzx", "movzx r0, r1", {0xFFFFFFFF, 0x1234}, 0, 0x34, 0},
      {"movsx", "movsx r0, r1", {0, 0x80}, 0, 0xFFFFFF80, 0},
      {"xchg", "xchg r0, r1", {1, 2}, 0, 2, 0},
      {"xchg byte", "xchg.b r0, r1", {0x1111, 0x2222}, 1, 0x2211, 0},
      {"mov byte keeps the upper bytes", "mov.b r0, r1", {0xAABBCCDD, 0x11}, 0, 0xAABBCC11, 0},
      {"popf loads any bits", "push r0\npopf\nmov r1, 1", {0x12345678}, 1, 1, 0x12345678},
  };
  for (const InstructionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Run(c.source, c.registers));
    EXPECT_EQ(vm.registers[c.reg], c.value);
    EXPECT_EQ(vm.flags, c.flags);
  }
}

// Conditional jumps after a flag-setting instruction: r0 counts the taken ones.
TEST_F(FilterVmTest, ConditionalJumps) {
  struct Case {
    const char* jump;
    uint32_t a, b;  // cmp a, b
    bool taken;
  } cases[] = {
      {"jz", 4, 4, true},    {"jz", 4, 5, false},  {"jnz", 4, 5, true},  {"jnz", 4, 4, false},
      {"js", 1, 2, true},    {"js", 2, 1, false},  {"jns", 2, 1, true},  {"jns", 1, 2, false},
      {"jb", 1, 2, true},    {"jb", 2, 2, false},  {"jae", 2, 2, true},  {"jae", 1, 2, false},
      {"jbe", 2, 2, true},   {"jbe", 1, 2, true},  {"jbe", 3, 2, false}, {"ja", 3, 2, true},
      {"ja", 2, 2, false},   {"ja", 1, 2, false},
  };
  for (const Case& c : cases) {
    std::string source = std::string("cmp r1, r2\n") + c.jump + " taken\nret\ntaken:\ninc r0\n";
    ASSERT_TRUE(Run(source, {0, c.a, c.b}));
    EXPECT_EQ(vm.registers[0], c.taken ? 1u : 0u) << c.jump << " " << c.a << "," << c.b;
  }
}

TEST_F(FilterVmTest, MemoryOperandsAreMaskedAndWordsReachTheSlack) {
  ASSERT_TRUE(Run("mov [r1+16], r2\n"        // 0x3FFF8 + 16 wraps to 8
                  "mov.b [0x40005], 0x77\n"  // wraps to 5
                  "mov [0x3FFFE], r2\n"      // the word's last two bytes go to the slack
                  "mov r3, [0x3FFFE]",
                  {0, 0x3FFF8, 0xA1B2C3D4}));
  const uint8_t* mem = vm.Memory();
  EXPECT_EQ(Word(mem, 8), 0xA1B2C3D4u);
  EXPECT_EQ(mem[5], 0x77);
  EXPECT_EQ(mem[0x3FFFE], 0xD4);
  EXPECT_EQ(mem[0x40001], 0xA1);
  EXPECT_EQ(vm.registers[3], 0xA1B2C3D4u);
}

TEST_F(FilterVmTest, StackInstructions) {
  // call pushes the index of the next instruction; ret pops it.
  ASSERT_TRUE(Run("call sub\n"
                  "inc r0\n"
                  "jmp end\n"
                  "sub:\n"
                  "mov r1, [r7]\n"
                  "mov r2, r7\n"
                  "ret\n"
                  "end:\n"));
  EXPECT_EQ(vm.registers[0], 1u);
  EXPECT_EQ(vm.registers[1], 1u);
  EXPECT_EQ(vm.registers[2], 0x3FFFCu);
  EXPECT_EQ(vm.registers[7], 0x40000u);

  ASSERT_TRUE(Run("push r0\npush 0x55\npop r1\npop r2", {0x1234}));
  EXPECT_EQ(vm.registers[1], 0x55u);
  EXPECT_EQ(vm.registers[2], 0x1234u);

  // pusha stores R0 highest; popa restores all, R7 included.
  ASSERT_TRUE(Run("pusha\nmov r5, r7\nmov r0, 0\nmov r6, 0\npopa", {10, 11, 12, 13, 14, 15, 16}));
  const uint8_t* mem = vm.Memory();
  EXPECT_EQ(Word(mem, 0x3FFFC), 10u);
  EXPECT_EQ(Word(mem, 0x3FFE0), 0x40000u);
  EXPECT_EQ(vm.registers[0], 10u);
  EXPECT_EQ(vm.registers[5], 15u);
  EXPECT_EQ(vm.registers[6], 16u);
  EXPECT_EQ(vm.registers[7], 0x40000u);

  ASSERT_TRUE(Run("cmp r0, r1\npushf\npop r2\nmov r3, r7", {1, 2}));
  EXPECT_EQ(vm.registers[2], VM_FLAG_CARRY | VM_FLAG_SIGN);
  EXPECT_EQ(vm.registers[3], 0x40000u);
}

// A run ends with success at a ret with an empty stack and at a jump to an
// index at or beyond the instruction count.
TEST_F(FilterVmTest, RunsEndAtTopLevelReturnAndOutOfRangeTargets) {
  ASSERT_TRUE(Run("jmp 100\ninc r0"));
  EXPECT_EQ(vm.registers[0], 0u);
  ASSERT_TRUE(Run("push 1000\nret\ninc r0"));  // return to index 1000
  EXPECT_EQ(vm.registers[0], 0u);
  ASSERT_TRUE(Run("mov r7, 0x50000\nret\ninc r0"));
  EXPECT_EQ(vm.registers[0], 0u);
  ASSERT_TRUE(Run("jmp r1\ninc r0\ninc r0", {0, 2}));  // register target
  EXPECT_EQ(vm.registers[0], 1u);
}

// A loop that never ends stops at the budget; the program is then disabled and
// its output is what the global area said when it stopped.
TEST_F(FilterVmTest, BudgetStopsALoopAndDisablesTheProgram) {
  EXPECT_FALSE(Run("mov [0x3C01C], 100\n"
                   "loop:\n"
                   "inc r0\n"
                   "jmp loop"));
  EXPECT_EQ(program.instructions[0].opcode, OP_RET);
  EXPECT_EQ(program.outputLength, 100u);
  // mov costs one, each pass two (inc, jump); the jump that brings the budget
  // to zero fails.
  EXPECT_EQ(vm.registers[0], uint32_t(VM_INSTRUCTION_BUDGET / 2));

  // Disabled: the run ends at once, before the mov that set the length.
  program.globalData.Resize(VM_FIXED_GLOBAL_SIZE);
  std::memset(program.globalData.data(), 0, VM_FIXED_GLOBAL_SIZE);
  EXPECT_TRUE(vm.RunFilterProgram(program));
  EXPECT_EQ(program.outputLength, 0u);
}

TEST_F(FilterVmTest, GlobalAreaInputAndOutput) {
  uint8_t* mem = vm.Memory();
  Prepare(AssembleFilterProgram("mov r0, [0x3C040]\n"  // first kept global byte
                                "mov r1, [0x3C044]\n"  // static data right after the global data
                                "mov [0x3C020], 0x100\n"
                                "mov [0x3C01C], 0x20\n"
                                "mov [0x3C030], 4\n",
                                {0xEE, 0xDD, 0xCC, 0xBB}));
  program.globalData.Resize(68);
  std::memset(program.globalData.data(), 0, 68);
  PutWord(program.globalData.data(), 64, 0x11223344);
  program.initialRegisters[6] = 66;
  ASSERT_TRUE(vm.RunFilterProgram(program));
  EXPECT_EQ(vm.registers[0], 0x11223344u);
  EXPECT_EQ(vm.registers[1], 0xBBCCDDEEu);
  EXPECT_EQ(vm.registers[6], 66u);
  EXPECT_EQ(vm.registers[7], VM_MEMORY_SIZE);
  EXPECT_EQ(program.outputPosition, 0x100u);
  EXPECT_EQ(program.outputLength, 0x20u);
  EXPECT_EQ(vm.Output(program), mem + 0x100);
  ASSERT_EQ(program.globalData.size(), 68u);
  EXPECT_EQ(Word(program.globalData.data(), 0x30), 4u);

  // Output position and length are masked; a range reaching the end is empty.
  struct Case {
    uint32_t position, length, wantPosition, wantLength;
  } cases[] = {
      {0x40010, 0x40020, 0x10, 0x20},
      {0x3FFF0, 0x10, 0, 0},
      {0x3FFF0, 0xF, 0x3FFF0, 0xF},
  };
  for (const Case& c : cases) {
    std::string source = "mov [0x3C020], " + std::to_string(c.position) + "\nmov [0x3C01C], " +
                         std::to_string(c.length);
    ASSERT_TRUE(Run(source));
    EXPECT_EQ(program.outputPosition, c.wantPosition);
    EXPECT_EQ(program.outputLength, c.wantLength);
    EXPECT_TRUE(program.globalData.empty());  // nothing kept
  }

  // At most 8128 bytes are kept.
  ASSERT_TRUE(Run("mov [0x3C030], 0xFFFFFFFF"));
  EXPECT_EQ(program.globalData.size(), VM_FIXED_GLOBAL_SIZE + VM_MAX_KEPT_GLOBAL);
}

// Writing to an immediate changes that operand of the prepared program, and the
// change outlasts the run.
TEST_F(FilterVmTest, ImmediateDestinationIsTheInstructionsOwnValue) {
  ASSERT_TRUE(Run("add 5, 3\nmov r0, 0\nloop:\nadd r0, 1\ncmp r0, 3\njb loop"));
  EXPECT_EQ(program.instructions[0].op1.value, 8u);
  ASSERT_TRUE(vm.RunFilterProgram(program));
  EXPECT_EQ(program.instructions[0].op1.value, 11u);
}

TEST_F(FilterVmTest, LoadVmMemory) {
  uint8_t* mem = vm.Memory();
  std::vector<uint8_t> block(100, 0x5A);
  vm.LoadVmMemory(VM_MEMORY_SIZE - 10, block.data(), block.size());
  EXPECT_EQ(mem[VM_MEMORY_SIZE - 1], 0x5A);
  EXPECT_EQ(mem[VM_MEMORY_SIZE], 0);  // clipped at the end of memory

  mem[VM_MEMORY_SIZE] = 0;
  vm.LoadVmMemory(VM_MEMORY_SIZE, block.data(), block.size());  // outside: nothing
  EXPECT_EQ(mem[VM_MEMORY_SIZE], 0);

  for (int i = 0; i < 16; i++) mem[i] = uint8_t(i);
  vm.LoadVmMemory(0, mem + 4, 8);  // overlapping ranges move correctly
  EXPECT_EQ(mem[0], 4);
  EXPECT_EQ(mem[7], 11);
}

}  // namespace
