#pragma once
// The filter machine: turns filter bytecode into prepared instructions and runs
// them over a block of decoded data loaded into its 256 KiB memory.
//
// The machine is a sandbox for bytecode that arrives inside packed data, which
// may be hostile: every memory address is taken modulo the memory size, every
// run is bounded by an instruction budget, and nothing recurses on the host.
#include <cstddef>
#include <cstdint>

#include "support/growable_array.h"
#include "unpack/bit_reader.h"
#include "unpack/standard_filters.h"

// Memory map of the machine.
constexpr uint32_t VM_MEMORY_SIZE = 0x40000;
constexpr uint32_t VM_MEMORY_MASK = VM_MEMORY_SIZE - 1;
// A 32-bit access at the last address reads three bytes past it.
constexpr uint32_t VM_MEMORY_SLACK = 4;
constexpr uint32_t VM_GLOBAL_ADDRESS = 0x3C000;
constexpr uint32_t VM_GLOBAL_SIZE = 0x2000;
// The fixed part of the global area; kept global data follows it.
constexpr uint32_t VM_FIXED_GLOBAL_SIZE = 64;
constexpr uint32_t VM_MAX_KEPT_GLOBAL = 0x1FC0;
constexpr int32_t VM_INSTRUCTION_BUDGET = 25000000;

// Offsets into the fixed part of the global area.
constexpr uint32_t VM_GLOBAL_BLOCK_LENGTH = 0x1C;     // on exit: output length
constexpr uint32_t VM_GLOBAL_OUTPUT_POSITION = 0x20;  // on exit: output position
constexpr uint32_t VM_GLOBAL_WRITTEN_LOW = 0x24;
constexpr uint32_t VM_GLOBAL_WRITTEN_HIGH = 0x28;
constexpr uint32_t VM_GLOBAL_EXECUTION_COUNT = 0x2C;
constexpr uint32_t VM_GLOBAL_KEEP_SIZE = 0x30;

constexpr uint32_t VM_FLAG_CARRY = 1;
constexpr uint32_t VM_FLAG_ZERO = 2;
constexpr uint32_t VM_FLAG_SIGN = 0x80000000u;

enum FilterOpcode : uint8_t {
  OP_MOV = 0, OP_CMP = 1, OP_ADD = 2, OP_SUB = 3, OP_JZ = 4, OP_JNZ = 5, OP_INC = 6, OP_DEC = 7,
  OP_JMP = 8, OP_XOR = 9, OP_AND = 10, OP_OR = 11, OP_TEST = 12, OP_JS = 13, OP_JNS = 14,
  OP_JB = 15, OP_JBE = 16, OP_JA = 17, OP_JAE = 18, OP_PUSH = 19, OP_POP = 20, OP_CALL = 21,
  OP_RET = 22, OP_NOT = 23, OP_SHL = 24, OP_SHR = 25, OP_SAR = 26, OP_NEG = 27, OP_PUSHA = 28,
  OP_POPA = 29, OP_PUSHF = 30, OP_POPF = 31, OP_MOVZX = 32, OP_MOVSX = 33, OP_XCHG = 34,
  OP_MUL = 35, OP_DIV = 36, OP_ADC = 37, OP_SBB = 38, OP_PRINT = 39,
  OP_STANDARD = 40,  // made only by standard-filter recognition
};
constexpr int VM_OPCODE_COUNT = 40;  // opcodes that bytecode can name

// How the bytecode encodes an opcode's operands.
struct FilterOpcodeInfo {
  uint8_t operandCount;
  bool hasByteMode;
  bool isJump;  // a one-operand immediate is a jump target
};
const FilterOpcodeInfo& GetFilterOpcodeInfo(int opcode);

enum OperandKind : uint8_t { OPERAND_REGISTER, OPERAND_IMMEDIATE, OPERAND_MEMORY, OPERAND_NONE };

// The location of an operand is the register its value (or, for memory, its
// address) is read from. Register number 8 is a location that always holds 0:
// a memory operand without a register uses it, so its address is just the base.
constexpr uint8_t VM_ZERO_LOCATION = 8;

struct PreparedOperand {
  OperandKind kind = OPERAND_NONE;
  uint8_t location = VM_ZERO_LOCATION;  // register operand or address register of a memory operand
  uint32_t value = 0;                   // register number, immediate or jump target index
  uint32_t base = 0;                    // memory offset
};

struct PreparedInstruction {
  uint8_t opcode = OP_RET;
  bool byteMode = false;
  PreparedOperand op1;
  PreparedOperand op2;
};

struct FilterProgram {
  FilterProgram() = default;
  FilterProgram(const FilterProgram&) = delete;
  FilterProgram& operator=(const FilterProgram&) = delete;

  GrowableArray<PreparedInstruction> instructions;
  // When set, these instructions run instead of the program's own (an
  // invocation runs its filter definition's instructions).
  GrowableArray<PreparedInstruction>* sharedInstructions = nullptr;
  GrowableArray<uint8_t> globalData;
  GrowableArray<uint8_t> staticData;
  uint32_t initialRegisters[7] = {};
  // Results of the last run: a place in the machine's memory and a length.
  uint32_t outputPosition = 0;
  uint32_t outputLength = 0;

  GrowableArray<PreparedInstruction>& Code() { return sharedInstructions ? *sharedInstructions : instructions; }
};

class FilterVm {
 public:
  FilterVm() = default;
  FilterVm(const FilterVm&) = delete;
  FilterVm& operator=(const FilterVm&) = delete;

  // Allocates the memory (zero-filled) and the program reader's buffer, once;
  // a failure is the out-of-memory exit.
  void Allocate();
  bool IsAllocated() const { return bool(memory_); }

  // Fills the program's instructions and static data from bytecode.
  void PrepareFilterProgram(const uint8_t* bytecode, size_t length, FilterProgram& program);
  // Runs the program over the memory as loaded and sets its results and kept
  // global data. Returns false when the budget ran out (the program is then
  // disabled: its first instruction becomes `ret`).
  bool RunFilterProgram(FilterProgram& program);
  // Copies a block into memory at `position` (nothing when the position is
  // outside memory); at most up to the end of memory.
  void LoadVmMemory(uint32_t position, const uint8_t* bytes, size_t count);

  uint8_t* Memory() { return memory_.get(); }
  const uint8_t* Output(const FilterProgram& program) const { return memory_.get() + program.outputPosition; }

  // Registers R0..R7 and the flags word, visible for tests.
  uint32_t registers[9] = {};  // registers[8] is VM_ZERO_LOCATION and stays 0
  uint32_t flags = 0;
  // Instruction budget of each run. Only the fuzz target lowers it, so that
  // looping inputs do not slow the search down.
  int32_t instructionBudget = VM_INSTRUCTION_BUDGET;

 private:
  bool Execute(GrowableArray<PreparedInstruction>& code);
  void ReadOperand(PreparedOperand& operand, bool byteMode);
  uint8_t* Resolve(PreparedOperand& operand);
  uint32_t ReadWord(uint32_t address) const;
  void WriteWord(uint32_t address, uint32_t value);

  HeapBuffer<uint8_t> memory_;
  BitReader reader_;
};
