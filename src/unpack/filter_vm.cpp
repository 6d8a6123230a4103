/*
 * Runs filter programs on a small register machine over a block loaded at address 0 of its memory.
 * PrepareFilterProgram checks a bytecode's xor checksum. It turns a recognized standard filter
 * into a single native-call instruction; any other bytecode becomes optional static data plus a
 * flat instruction array whose immediate jump targets are absolute. RunFilterProgram sets eight
 * registers and the flags, copies global and static data into the global area, and runs Execute
 * under an instruction budget. It then reads the output range and the data to keep back from
 * memory. Memory is zeroed only when it is first allocated.
 */
#include "unpack/filter_vm.h"

#include <bit>
#include <cstring>

#include "support/little_endian.h"

// Register operands are accessed through a byte pointer to the register, so that
// byte mode sees the low byte: that needs a little-endian host.
static_assert(std::endian::native == std::endian::little, "the filter machine assumes a little-endian host");

namespace {

// Bytecode longer than the program reader's buffer is read up to the buffer's end.
constexpr size_t kMaxReadableBytecode = BitReader::kBufferSize;

// Indexed by opcode, each entry gives the operand count, whether a byte-mode bit follows the
// opcode, and whether the first operand is a jump target. The last entry, index VM_OPCODE_COUNT,
// is the native standard-filter call.
constexpr FilterOpcodeInfo kOpcodeInfo[VM_OPCODE_COUNT + 1] = {
    {2, true, false},   // mov
    {2, true, false},   // cmp
    {2, true, false},   // add
    {2, true, false},   // sub
    {1, false, true},   // jz
    {1, false, true},   // jnz
    {1, true, false},   // inc
    {1, true, false},   // dec
    {1, false, true},   // jmp
    {2, true, false},   // xor
    {2, true, false},   // and
    {2, true, false},   // or
    {2, true, false},   // test
    {1, false, true},   // js
    {1, false, true},   // jns
    {1, false, true},   // jb
    {1, false, true},   // jbe
    {1, false, true},   // ja
    {1, false, true},   // jae
    {1, false, false},  // push
    {1, false, false},  // pop
    {1, false, true},   // call
    {0, false, false},  // ret
    {1, true, false},   // not
    {2, true, false},   // shl
    {2, true, false},   // shr
    {2, true, false},   // sar
    {1, true, false},   // neg
    {0, false, false},  // pusha
    {0, false, false},  // popa
    {0, false, false},  // pushf
    {0, false, false},  // popf
    {2, false, false},  // movzx
    {2, false, false},  // movsx
    {2, true, false},   // xchg
    {2, true, false},   // mul
    {2, true, false},   // div
    {2, true, false},   // adc
    {2, true, false},   // sbb
    {0, false, false},  // print
    {0, false, false},  // standard
};

// In byte mode only the first byte at p is read or written. The other three bytes of a register or
// memory word keep their values.
inline uint32_t GetValue(const uint8_t* p, bool byteMode) { return byteMode ? *p : LoadLittleEndian32(p); }
inline void SetValue(uint8_t* p, bool byteMode, uint32_t v) {
  if (byteMode) *p = uint8_t(v);
  else StoreLittleEndian32(p, v);
}

// Zero when r is 0, else the sign bit of r.
inline uint32_t ZeroOrSign(uint32_t r) { return r == 0 ? VM_FLAG_ZERO : (r & VM_FLAG_SIGN); }

// Flags of cmp, sub and neg: zero, else carry when the result is above the
// first operand, and the sign bit.
inline uint32_t SubtractFlags(uint32_t r, uint32_t a) {
  // Carry marks a borrow, because a wrapped difference is larger than the first operand. Example:
  // 3 - 5 gives 0xFFFFFFFE, which is above 3, so carry and the sign bit are set.
  if (r == 0) return VM_FLAG_ZERO;
  return (r > a ? VM_FLAG_CARRY : 0) | (r & VM_FLAG_SIGN);
}

// A default instruction (a return with no operands), the start of every
// instruction prepared. Every instruction is made in place from this constant:
// a local copy would make the compiler keep its image in writable data.
constexpr PreparedInstruction kReturn{};

}  // namespace

const FilterOpcodeInfo& GetFilterOpcodeInfo(int opcode) {
  static constexpr FilterOpcodeInfo kNone = {0, false, false};
  // An out-of-range opcode gets an entry with no operands and no byte mode, so decoding reads no
  // further bits for it.
  if (opcode < 0 || opcode > VM_OPCODE_COUNT) return kNone;
  return kOpcodeInfo[opcode];
}

void FilterVm::Allocate() {
  if (!memory_) {
    // The slack lies past the addressable range. A 4-byte access at a masked address near the end
    // of memory reaches into it.
    memory_.Allocate(VM_MEMORY_SIZE + VM_MEMORY_SLACK);
    std::memset(memory_.get(), 0, VM_MEMORY_SIZE + VM_MEMORY_SLACK);
  }
  reader_.Allocate();
}

void FilterVm::LoadVmMemory(uint32_t position, const uint8_t* bytes, size_t count) {
  // Nothing is done for an empty copy, a position past the end, or bytes already in place. Copies
  // are cut at the end of memory, and memmove allows the source to lie inside memory itself.
  if (count == 0 || position >= VM_MEMORY_SIZE || bytes == memory_.get() + position) return;
  size_t room = VM_MEMORY_SIZE - position;
  std::memmove(memory_.get() + position, bytes, count < room ? count : room);
}

uint32_t FilterVm::ReadWord(uint32_t address) const {
  return LoadLittleEndian32(memory_.get() + (address & VM_MEMORY_MASK));
}

void FilterVm::WriteWord(uint32_t address, uint32_t value) {
  StoreLittleEndian32(memory_.get() + (address & VM_MEMORY_MASK), value);
}

// ---------------------------------------------------------------------------
// Preparation
// ---------------------------------------------------------------------------

void FilterVm::ReadOperand(PreparedOperand& operand, bool byteMode) {
  // Decodes from the top of a peeked 16-bit window and skips only the bits it uses. A register
  // operand keeps its number in both value and location, and Resolve uses location.
  uint32_t v = reader_.PeekBits();
  if (v & 0x8000) {  // 1 rrr: register
    operand.kind = OPERAND_REGISTER;
    operand.value = (v >> 12) & 7;
    operand.location = uint8_t(operand.value);
    reader_.SkipBits(4);
  } else if ((v & 0xC000) == 0) {  // 00: immediate
    operand.kind = OPERAND_IMMEDIATE;
    if (byteMode) {
      // A byte immediate is the 8 bits after the 00 prefix, so the operand costs 10 bits. A word
      // immediate is a variable-length number.
      operand.value = (v >> 6) & 0xFF;
      reader_.SkipBits(10);
    } else {
      reader_.SkipBits(2);
      operand.value = reader_.ReadVarNumber();
    }
  } else {  // 01: memory
    operand.kind = OPERAND_MEMORY;
    // The memory forms are [register] with 6 bits, [register + base] with 7 bits plus a number,
    // and [base] with 4 bits plus a number. For [base], location stays at its default.
    if ((v & 0x2000) == 0) {  // 01 0 rrr: [register]
      operand.location = uint8_t((v >> 10) & 7);
      reader_.SkipBits(6);
    } else if ((v & 0x1000) == 0) {  // 01 10 rrr: [register + base]
      operand.location = uint8_t((v >> 9) & 7);
      reader_.SkipBits(7);
      operand.base = reader_.ReadVarNumber();
    } else {  // 01 11: [base]
      reader_.SkipBits(4);
      operand.base = reader_.ReadVarNumber();
    }
  }
}

void FilterVm::PrepareFilterProgram(const uint8_t* bytecode, size_t length, FilterProgram& program) {
  Allocate();
  program.instructions.Clear();
  program.staticData.Clear();

  // The reader works on a copy; the bytes after it are zeroed so that reads past
  // the end of the bytecode see the same values every time.
  size_t readable = length < kMaxReadableBytecode ? length : kMaxReadableBytecode;
  uint8_t* buffer = reader_.Buffer();
  if (readable > 0) std::memcpy(buffer, bytecode, readable);
  std::memset(buffer + readable, 0, BitReader::kSlack);
  reader_.Reset();

  uint8_t check = 0;
  // The first byte must equal the xor of all the others. Empty or mismatched bytecode becomes a
  // lone return, and that return ends the run at once because the stack is empty.
  for (size_t i = 1; i < length; i++) check ^= bytecode[i];
  if (length == 0 || check != bytecode[0]) {
    program.instructions.Push(kReturn);
    return;
  }

  // A recognized program becomes an OP_STANDARD instruction carrying the filter kind as an
  // immediate, followed by a return.
  StandardFilterKind kind = RecognizeStandardFilter(bytecode, length);
  if (kind != StandardFilterKind::NONE) {
    program.instructions.Push(kReturn);
    PreparedInstruction& standard = program.instructions[program.instructions.size() - 1];
    standard.opcode = OP_STANDARD;
    standard.op1.kind = OPERAND_IMMEDIATE;
    standard.op1.value = uint32_t(kind);
    program.instructions.Push(kReturn);
    return;
  }

  // After the checksum byte, one set bit announces count+1 bytes of static data, which stops early
  // at the end of the readable bytes.
  reader_.SkipBits(8);
  const int32_t end = int32_t(readable);
  if (reader_.ReadBits(1)) {
    uint32_t count = reader_.ReadVarNumber() + 1;
    for (uint32_t read = 0; reader_.bytePos < end && read < count; read++)
      program.staticData.Push(uint8_t(reader_.ReadBits(8)));
  }

  while (reader_.bytePos < end) {
    // Made in place from the default: reading operands adds nothing to the
    // program, so the reference stays valid.
    uint32_t here = uint32_t(program.instructions.size());
    program.instructions.Push(kReturn);
    PreparedInstruction& instruction = program.instructions[here];
    uint32_t v = reader_.PeekBits();
    // In the 16-bit window, 0ccc encodes opcodes 0 to 7 in 4 bits, and 1ccccc encodes the rest in
    // 6 bits. (v >> 10) then runs from 32 to 63, and minus 24 gives 8 to 39. Example: 100101 gives
    // 37 - 24 = 13, js.
    if ((v & 0x8000) == 0) {
      instruction.opcode = uint8_t(v >> 12);
      reader_.SkipBits(4);
    } else {
      instruction.opcode = uint8_t((v >> 10) - 24);
      reader_.SkipBits(6);
    }
    const FilterOpcodeInfo& info = GetFilterOpcodeInfo(instruction.opcode);
    instruction.byteMode = info.hasByteMode && reader_.ReadBits(1) != 0;
    if (info.operandCount >= 1) ReadOperand(instruction.op1, instruction.byteMode);
    if (info.operandCount == 2) ReadOperand(instruction.op2, instruction.byteMode);

    if (info.isJump && instruction.op1.kind == OPERAND_IMMEDIATE) {
      // Small immediates are relative to this instruction, larger ones absolute.
      uint32_t d = instruction.op1.value;
      if (d >= 256) d -= 256;
      else if (d < 8) d = here + d;
      else if (d < 16) d = here + d - 16;
      else if (d < 136) d = here + d - 8;
      else d = here + d - 264;
      instruction.op1.value = d;
    }
  }
  // Running off the decoded instructions executes this return. It ends the run when nothing is on
  // the stack and otherwise pops a return address.
  program.instructions.Push(kReturn);
}

// ---------------------------------------------------------------------------
// Execution
// ---------------------------------------------------------------------------

uint8_t* FilterVm::Resolve(PreparedOperand& operand) {
  switch (operand.kind) {
    case OPERAND_REGISTER:
      return reinterpret_cast<uint8_t*>(&registers[operand.location]);
    case OPERAND_MEMORY:
      // The address is register plus base, wrapped by the mask. Example: r1 = 0xFFFFFFFC with base
      // 8 gives address 4.
      return memory_.get() + ((registers[operand.location] + operand.base) & VM_MEMORY_MASK);
    default:  // an immediate (or a missing operand) lives in its own value field
      return reinterpret_cast<uint8_t*>(&operand.value);
  }
}

// Runs from instruction 0 until ip or a jump or return target leaves the code, or until a ret
// finds the stack empty; each of these returns true. It returns false only when the budget runs
// out.
bool FilterVm::Execute(GrowableArray<PreparedInstruction>& code) {
  const uint32_t count = uint32_t(code.size());
  if (count == 0) return true;
  PreparedInstruction* const program = code.data();
  uint32_t& sp = registers[7];
  int32_t budget = instructionBudget;
  uint32_t ip = 0;

  for (;;) {
    // Both operands are resolved for every instruction, including those that use one operand or
    // none.
    PreparedInstruction& in = program[ip];
    const bool bm = in.byteMode;
    uint8_t* a = Resolve(in.op1);
    uint8_t* b = Resolve(in.op2);
    bool jump = false;
    uint32_t target = 0;

    switch (in.opcode) {
      case OP_MOV:
        SetValue(a, bm, GetValue(b, bm));
        break;
      case OP_CMP: {
        uint32_t av = GetValue(a, bm);
        flags = SubtractFlags(av - GetValue(b, bm), av);
        break;
      }
      case OP_ADD: {
        uint32_t av = GetValue(a, bm);
        uint32_t r = av + GetValue(b, bm);
        // In byte mode the sum is cut to 8 bits and the sign comes from bit 7. Carry still works,
        // since a wrapped byte sum is smaller: 0xF0 + 0x20 gives 0x10, which is below 0xF0.
        if (bm) r &= 0xFF;
        uint32_t sign = bm ? ((r & 0x80) ? VM_FLAG_SIGN : 0) : (r & VM_FLAG_SIGN);
        flags = (r < av ? VM_FLAG_CARRY : 0) | (r == 0 ? VM_FLAG_ZERO : sign);
        SetValue(a, bm, r);
        break;
      }
      case OP_SUB: {
        uint32_t av = GetValue(a, bm);
        uint32_t r = av - GetValue(b, bm);
        flags = SubtractFlags(r, av);
        SetValue(a, bm, r);
        break;
      }
      case OP_INC: {
        uint32_t r = GetValue(a, bm) + 1;
        if (bm) r &= 0xFF;
        flags = ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_DEC: {
        uint32_t r = GetValue(a, bm) - 1;
        flags = ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_XOR: {
        uint32_t r = GetValue(a, bm) ^ GetValue(b, bm);
        flags = ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_AND: {
        uint32_t r = GetValue(a, bm) & GetValue(b, bm);
        flags = ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_OR: {
        uint32_t r = GetValue(a, bm) | GetValue(b, bm);
        flags = ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_TEST:
        flags = ZeroOrSign(GetValue(a, bm) & GetValue(b, bm));
        break;
      case OP_NOT:
        SetValue(a, bm, ~GetValue(a, bm));
        break;
      case OP_NEG: {
        uint32_t r = 0 - GetValue(a, bm);
        // Any nonzero result sets carry, because negating a nonzero value always borrows.
        flags = r == 0 ? VM_FLAG_ZERO : (VM_FLAG_CARRY | (r & VM_FLAG_SIGN));
        SetValue(a, bm, r);
        break;
      }
      case OP_SHL: {
        uint32_t av = GetValue(a, bm), bv = GetValue(b, bm);
        uint32_t r = av << (bv & 31);
        // Carry is the last bit shifted out, which is bit 31 after shifting one place less.
        // Example: 0x40000000 shifted by 2 gives 0, with carry from 0x80000000 and the zero flag.
        flags = (((av << ((bv - 1) & 31)) & 0x80000000u) ? VM_FLAG_CARRY : 0) | ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_SHR: {
        uint32_t av = GetValue(a, bm), bv = GetValue(b, bm);
        uint32_t r = av >> (bv & 31);
        flags = ((av >> ((bv - 1) & 31)) & 1) | ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_SAR: {
        uint32_t av = GetValue(a, bm), bv = GetValue(b, bm);
        uint32_t r = uint32_t(int32_t(av) >> (bv & 31));
        flags = ((av >> ((bv - 1) & 31)) & 1) | ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_MUL:
        SetValue(a, bm, GetValue(a, bm) * GetValue(b, bm));
        break;
      case OP_DIV: {
        uint32_t divisor = GetValue(b, bm);
        // Division by zero leaves the first operand unchanged and does not stop the program.
        if (divisor != 0) SetValue(a, bm, GetValue(a, bm) / divisor);
        break;
      }
      case OP_ADC: {
        uint32_t av = GetValue(a, bm);
        uint32_t carry = flags & VM_FLAG_CARRY;
        uint32_t r = av + GetValue(b, bm) + carry;
        if (bm) r &= 0xFF;
        // With a carry in, a sum equal to the first operand means the second operand plus the
        // carry wrapped by exactly 2^32. Example: av + 0xFFFFFFFF + 1 = av, which sets carry.
        flags = ((r < av || (r == av && carry)) ? VM_FLAG_CARRY : 0) | ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_SBB: {
        uint32_t av = GetValue(a, bm);
        uint32_t carry = flags & VM_FLAG_CARRY;
        uint32_t r = av - GetValue(b, bm) - carry;
        if (bm) r &= 0xFF;
        flags = ((r > av || (r == av && carry)) ? VM_FLAG_CARRY : 0) | ZeroOrSign(r);
        SetValue(a, bm, r);
        break;
      }
      case OP_MOVZX:
        // Reads one byte from the source and writes a full word, whatever the byte-mode bit says.
        StoreLittleEndian32(a, *b);
        break;
      case OP_MOVSX:
        StoreLittleEndian32(a, uint32_t(int32_t(int8_t(*b))));
        break;
      case OP_XCHG: {
        uint32_t av = GetValue(a, bm);
        SetValue(a, bm, GetValue(b, bm));
        SetValue(b, bm, av);
        break;
      }
      case OP_JMP:
        jump = true;
        break;
      case OP_JZ:
        jump = (flags & VM_FLAG_ZERO) != 0;
        break;
      case OP_JNZ:
        jump = (flags & VM_FLAG_ZERO) == 0;
        break;
      case OP_JS:
        jump = (flags & VM_FLAG_SIGN) != 0;
        break;
      case OP_JNS:
        jump = (flags & VM_FLAG_SIGN) == 0;
        break;
      case OP_JB:
        jump = (flags & VM_FLAG_CARRY) != 0;
        break;
      case OP_JAE:
        jump = (flags & VM_FLAG_CARRY) == 0;
        break;
      case OP_JBE:
        jump = (flags & (VM_FLAG_CARRY | VM_FLAG_ZERO)) != 0;
        break;
      case OP_JA:
        jump = (flags & (VM_FLAG_CARRY | VM_FLAG_ZERO)) == 0;
        break;
      case OP_PUSH:
        // Register 7 is the stack pointer, and the stack grows down. Push and pop always move
        // whole words.
        sp -= 4;
        WriteWord(sp, LoadLittleEndian32(a));
        break;
      case OP_POP:
        StoreLittleEndian32(a, ReadWord(sp));
        sp += 4;
        break;
      case OP_CALL:
        sp -= 4;
        WriteWord(sp, ip + 1);
        jump = true;
        break;
      case OP_RET:
        // A stack pointer at or above VM_MEMORY_SIZE means nothing was pushed, so the ret ends the
        // run. A popped address past the code also ends it.
        if (sp >= VM_MEMORY_SIZE) return true;
        target = ReadWord(sp);
        if (target >= count) return true;
        if (--budget <= 0) return false;
        sp += 4;
        ip = target;
        continue;
      case OP_PUSHA:
        // Stores r0 at sp-4 down to r7 at sp-32, then lowers sp by 32, so the saved r7 is the
        // stack pointer from before the push.
        for (uint32_t i = 0; i < 8; i++) WriteWord(sp - 4 - 4 * i, registers[i]);
        sp -= 32;
        break;
      case OP_POPA: {
        uint32_t s = sp;
        // Reads r7 from sp and r0 from sp+28, the reverse of pusha. The restored r7 is the value
        // pusha saved, which undoes its drop of 32.
        for (uint32_t i = 0; i < 8; i++) registers[7 - i] = ReadWord(s + 4 * i);
        break;
      }
      case OP_PUSHF:
        sp -= 4;
        WriteWord(sp, flags);
        break;
      case OP_POPF:
        flags = ReadWord(sp);
        sp += 4;
        break;
      case OP_STANDARD:
        // The standard filter works on the whole memory and register set directly.
        RunStandardFilter(StandardFilterKind(in.op1.value), memory_.get(), registers);
        break;
      default:  // print, and opcodes that bytecode cannot name
        break;
    }

    if (jump) {
      // The target is the first operand's word, read at jump time: a prepared absolute index for
      // an immediate, or the current register or memory value.
      target = LoadLittleEndian32(a);
      if (target >= count) return true;
      if (--budget <= 0) return false;
      ip = target;
    } else {
      // Straight-line steps spend budget without checking it. Only taken jumps and returns can
      // stop the run on budget, and every loop needs one.
      budget--;
      if (++ip >= count) return true;
    }
  }
}

bool FilterVm::RunFilterProgram(FilterProgram& program) {
  Allocate();
  for (int i = 0; i < 7; i++) registers[i] = program.initialRegisters[i];
  registers[7] = VM_MEMORY_SIZE;
  registers[VM_ZERO_LOCATION] = 0;
  flags = 0;

  uint8_t* global = memory_.get() + VM_GLOBAL_ADDRESS;
  // Global data goes first, capped at VM_GLOBAL_SIZE, and static data fills whatever room is left
  // after it.
  size_t globalBytes = program.globalData.size() < VM_GLOBAL_SIZE ? program.globalData.size() : VM_GLOBAL_SIZE;
  if (globalBytes > 0) std::memcpy(global, program.globalData.data(), globalBytes);
  size_t staticRoom = VM_GLOBAL_SIZE - globalBytes;
  size_t staticBytes = program.staticData.size() < staticRoom ? program.staticData.size() : staticRoom;
  if (staticBytes > 0) std::memcpy(global + globalBytes, program.staticData.data(), staticBytes);

  GrowableArray<PreparedInstruction>& code = program.Code();
  bool finished = Execute(code);
  // A run that exhausts its budget turns its first instruction into a return, so later runs of
  // this instruction array end at once.
  if (!finished) code[0].opcode = OP_RET;

  uint32_t position = ReadWord(VM_GLOBAL_ADDRESS + VM_GLOBAL_OUTPUT_POSITION) & VM_MEMORY_MASK;
  uint32_t length = ReadWord(VM_GLOBAL_ADDRESS + VM_GLOBAL_BLOCK_LENGTH) & VM_MEMORY_MASK;
  // Output position and length are the words the program left in the global area, each masked into
  // memory. A range that would reach VM_MEMORY_SIZE gives empty output.
  if (position + length >= VM_MEMORY_SIZE) position = length = 0;
  program.outputPosition = position;
  program.outputLength = length;

  uint32_t keep = ReadWord(VM_GLOBAL_ADDRESS + VM_GLOBAL_KEEP_SIZE);
  if (keep > VM_MAX_KEPT_GLOBAL) keep = VM_MAX_KEPT_GLOBAL;
  if (keep > 0) {
    // The fixed area plus keep bytes of global memory are copied back after the run. RunInvocation
    // then hands the part past the fixed area to the parent filter.
    program.globalData.Resize(VM_FIXED_GLOBAL_SIZE + keep);
    std::memcpy(program.globalData.data(), global, VM_FIXED_GLOBAL_SIZE + keep);
  } else {
    program.globalData.Clear();
  }
  return finished;
}
