/*
 * Assembles filter-machine source text into bytecode in two passes. Parse reads the text line by
 * line, records each label as the index of the next instruction, and checks mnemonics, byte mode
 * and operand counts, so labels may be used before they are defined. AssembleFilterProgram then
 * writes through a BitWriter that packs bits MSB first. It writes a zero check byte, the
 * static-data bit and data, then each instruction's opcode, byte-mode bit and operands, with jump
 * targets going through EncodeJumpTarget. SetFilterCheckByte then sets byte 0.
 */
#include "kovpack/filter_assembler.h"

#include <cctype>
#include <map>
#include <optional>
#include <sstream>

namespace kovpack {

namespace {

struct Mnemonic {
  const char* name;
  int opcode;
  int operands;
  // Set for instructions that carry a one-bit byte-mode flag after the opcode; only these accept
  // the .b suffix.
  bool byteModeBit;
  bool jump;  // the operand is an instruction index (encoded relative when near)
};

// The 40 instructions of the machine, by opcode.
constexpr Mnemonic kMnemonics[] = {
    {"mov", 0, 2, true, false},     {"cmp", 1, 2, true, false},    {"add", 2, 2, true, false},
    {"sub", 3, 2, true, false},     {"jz", 4, 1, false, true},     {"jnz", 5, 1, false, true},
    {"inc", 6, 1, true, false},     {"dec", 7, 1, true, false},    {"jmp", 8, 1, false, true},
    {"xor", 9, 2, true, false},     {"and", 10, 2, true, false},   {"or", 11, 2, true, false},
    {"test", 12, 2, true, false},   {"js", 13, 1, false, true},    {"jns", 14, 1, false, true},
    {"jb", 15, 1, false, true},     {"jbe", 16, 1, false, true},   {"ja", 17, 1, false, true},
    {"jae", 18, 1, false, true},    {"push", 19, 1, false, false}, {"pop", 20, 1, false, false},
    {"call", 21, 1, false, true},   {"ret", 22, 0, false, false},  {"not", 23, 1, true, false},
    {"shl", 24, 2, true, false},    {"shr", 25, 2, true, false},   {"sar", 26, 2, true, false},
    {"neg", 27, 1, true, false},    {"pusha", 28, 0, false, false}, {"popa", 29, 0, false, false},
    {"pushf", 30, 0, false, false}, {"popf", 31, 0, false, false}, {"movzx", 32, 2, false, false},
    {"movsx", 33, 2, false, false}, {"xchg", 34, 2, true, false},  {"mul", 35, 2, true, false},
    {"div", 36, 2, true, false},    {"adc", 37, 2, true, false},   {"sbb", 38, 2, true, false},
    {"print", 39, 0, false, false},
};

const Mnemonic* FindMnemonic(const std::string& name) {
  for (const Mnemonic& m : kMnemonics)
    if (name == m.name) return &m;
  return nullptr;
}

class BitWriter {
 public:
  // Appends the low `bits` bits of value, highest first, starting a zero byte at each byte
  // boundary, so the last byte is padded with zero bits; Put(5, 3) on an empty writer gives 0xA0.
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      if (bitCount_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bitCount_ % 8));
      bitCount_++;
    }
  }
  // The shortest of the four variable-length number forms.
  void PutVarNumber(uint32_t v) {
    // Tag 00 carries 4 bits, 01 carries 8, 10 carries 16 and 11 carries 32 as two halves: 6, 10,
    // 18 or 34 bits in all.
    if (v < 16) {
      Put(0, 2);
      Put(v, 4);
    } else if (v < 256) {
      Put(1, 2);
      Put(v, 8);
    } else if (v >= 0xFFFFFF00u) {
      Put(1, 2);
      Put(0, 4);
      Put(v & 0xFF, 8);
    } else if (v < 0x10000) {
      Put(2, 2);
      Put(v, 16);
    } else {
      Put(3, 2);
      Put(v >> 16, 16);
      Put(v & 0xFFFF, 16);
    }
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

enum class Kind { Register, Immediate, Memory, Label };

struct Operand {
  Kind kind = Kind::Immediate;
  int reg = -1;  // register, or the address register of a memory operand (-1: none)
  uint32_t value = 0;  // immediate, or memory base
  std::string label;
};

struct Line {
  int number;
  const Mnemonic* mnemonic;
  bool byteMode;
  std::vector<Operand> operands;
};

[[noreturn]] void Fail(int line, const std::string& message) {
  throw FilterAssemblyError("filter program line " + std::to_string(line) + ": " + message);
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::optional<int> ParseRegister(const std::string& text) {
  std::string s = Lower(text);
  if (s.size() == 2 && s[0] == 'r' && s[1] >= '0' && s[1] <= '7') return s[1] - '0';
  return std::nullopt;
}

std::optional<uint32_t> ParseNumber(const std::string& text) {
  std::string s = Lower(text);
  bool negative = false;
  // A sign may be followed by spaces, and a minus wraps the value to 32 bits, so -1 gives
  // 0xFFFFFFFF.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s = Trim(s.substr(1));
  }
  if (s.empty()) return std::nullopt;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
    base = 16;
    s = s.substr(2);
  }
  uint64_t v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return std::nullopt;
    v = v * uint64_t(base) + uint64_t(digit);
    // Checked after each digit, so values past 32 bits are refused before v can overflow.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  uint32_t result = uint32_t(v);
  return negative ? uint32_t(0 - result) : result;
}

Operand ParseOperand(const std::string& text, int line) {
  Operand op;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    op.kind = Kind::Memory;
    std::string inner = Trim(text.substr(1, text.size() - 2));
    // The search starts at 1 so a leading sign, as in [-4], stays part of the number; [r0-4] gives
    // the offset 0xFFFFFFFC.
    size_t sign = inner.find_first_of("+-", 1);
    std::string first = Trim(inner.substr(0, sign));
    if (auto reg = ParseRegister(first)) {
      op.reg = *reg;
      if (sign != std::string::npos) {
        auto offset = ParseNumber(inner.substr(sign));
        if (!offset) Fail(line, "bad memory offset in " + text);
        op.value = *offset;
      }
    } else if (auto address = ParseNumber(inner)) {
      op.value = *address;
    } else {
      Fail(line, "bad memory operand " + text);
    }
    return op;
  }
  // Registers are tried before numbers and labels, so r0 to r7 can never name a label.
  if (auto reg = ParseRegister(text)) {
    op.kind = Kind::Register;
    op.reg = *reg;
    return op;
  }
  if (auto number = ParseNumber(text)) {
    op.value = *number;
    return op;
  }
  if (IsIdentifier(text)) {
    op.kind = Kind::Label;
    op.label = text;
    return op;
  }
  Fail(line, "bad operand " + text);
}

struct Parsed {
  std::vector<Line> lines;
  std::map<std::string, uint32_t> labels;
};

Parsed Parse(const std::string& source) {
  Parsed parsed;
  std::istringstream in(source);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    number++;
    // Comments are cut before the colon is sought, so a colon inside a comment is not read as a
    // label.
    std::string text = raw.substr(0, raw.find(';'));
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
      std::string label = Trim(text.substr(0, colon));
      if (!IsIdentifier(label)) Fail(number, "bad label " + label);
      // The label takes the index the next instruction will get: a label alone on a line marks the
      // instruction below it, and one after the last instruction equals the instruction count.
      if (!parsed.labels.emplace(label, uint32_t(parsed.lines.size())).second) Fail(number, "label twice: " + label);
      text = text.substr(colon + 1);
    }
    text = Trim(text);
    if (text.empty()) continue;

    size_t space = text.find_first_of(" \t");
    std::string name = Lower(text.substr(0, space));
    std::string rest = space == std::string::npos ? "" : Trim(text.substr(space));
    bool byteMode = false;
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".b") == 0) {
      byteMode = true;
      name.resize(name.size() - 2);
    }
    const Mnemonic* mnemonic = FindMnemonic(name);
    if (!mnemonic) Fail(number, "unknown instruction " + name);
    if (byteMode && !mnemonic->byteModeBit) Fail(number, name + " has no byte mode");

    Line line{number, mnemonic, byteMode, {}};
    if (!rest.empty()) {
      std::stringstream operands(rest);
      std::string item;
      while (std::getline(operands, item, ',')) line.operands.push_back(ParseOperand(Trim(item), number));
    }
    if (int(line.operands.size()) != mnemonic->operands)
      Fail(number, name + " takes " + std::to_string(mnemonic->operands) + " operands");
    // Only jump mnemonics may take labels, and AssembleFilterProgram resolves those itself, so
    // PutOperand is not handed one.
    for (const Operand& op : line.operands)
      if (op.kind == Kind::Label && !mnemonic->jump) Fail(number, "a label is only a jump or call target");
    parsed.lines.push_back(std::move(line));
  }
  return parsed;
}

void PutOperand(BitWriter& out, const Operand& op, bool byteMode, int line) {
  switch (op.kind) {
    case Kind::Register:
      out.Put(0x8 | uint32_t(op.reg), 4);  // 1 rrr
      break;
    case Kind::Immediate:
      out.Put(0, 2);  // 00
      if (byteMode) {
        // Byte immediates hold 0 to 255, or a wrapped negative down to 0xFFFFFF80 (-128); only the
        // low byte is written, so -1 becomes 0xFF.
        if (op.value > 0xFF && op.value < 0xFFFFFF80u) Fail(line, "byte immediate out of range");
        out.Put(op.value & 0xFF, 8);
      } else {
        out.PutVarNumber(op.value);
      }
      break;
    case Kind::Memory:
      // After the 01 tag, a 0 bit means register only; 10 adds a base after the register and 11 is
      // a base alone. A zero offset such as [r3+0] takes the short register form.
      if (op.reg < 0) {
        out.Put(0x7, 4);  // 01 11: [base]
        out.PutVarNumber(op.value);
      } else if (op.value == 0) {
        out.Put(0x2, 3);  // 01 0 rrr: [register]
        out.Put(uint32_t(op.reg), 3);
      } else {
        out.Put(0x6, 4);  // 01 10 rrr: [register + base]
        out.Put(uint32_t(op.reg), 3);
        out.PutVarNumber(op.value);
      }
      break;
    case Kind::Label:
      Fail(line, "unresolved label");
  }
}

// A jump target: near targets relative to the instruction, others absolute.
uint32_t EncodeJumpTarget(uint32_t here, uint32_t target) {
  // Relative codes fill 0 to 255 and absolute ones start at 256: offsets 0..7 map to 0..7, -8..-1
  // to 8..15, 8..127 to 16..135 and -128..-9 to 136..255. Jumping from index 10 back to 7 gives
  // 13; from 0 to 500 gives 756.
  int64_t offset = int64_t(target) - int64_t(here);
  if (offset >= 0 && offset <= 7) return uint32_t(offset);
  if (offset >= -8 && offset <= -1) return uint32_t(offset + 16);
  if (offset >= 8 && offset <= 127) return uint32_t(offset + 8);
  if (offset >= -128 && offset <= -9) return uint32_t(offset + 264);
  return 256 + target;
}

}  // namespace

void SetFilterCheckByte(std::vector<uint8_t>& bytecode) {
  if (bytecode.empty()) return;
  uint8_t check = 0;
  // Byte 0 is left out of its own check; for [x, 0x12, 0x34] it becomes 0x26.
  for (size_t i = 1; i < bytecode.size(); i++) check ^= bytecode[i];
  bytecode[0] = check;
}

// Labels, blank lines and comment-only lines add no instruction; text with errors throws here just
// as it does when assembled.
size_t CountFilterInstructions(const std::string& source) { return Parse(source).lines.size(); }

std::vector<uint8_t> AssembleFilterProgram(const std::string& source, const std::vector<uint8_t>& staticData) {
  Parsed parsed = Parse(source);
  BitWriter out;
  out.Put(0, 8);  // the check byte, set at the end
  if (staticData.empty()) {
    out.Put(0, 1);
  } else {
    out.Put(1, 1);
    // The size is stored minus one, so one byte of data stores 0; empty data is marked by the 0
    // bit alone.
    out.PutVarNumber(uint32_t(staticData.size() - 1));
    for (uint8_t b : staticData) out.Put(b, 8);
  }

  for (size_t index = 0; index < parsed.lines.size(); index++) {
    const Line& line = parsed.lines[index];
    const Mnemonic& m = *line.mnemonic;
    // Opcodes 0 to 7 take 4 bits with a leading 0. The rest add 24 and take 6 bits starting with
    // 1, so 8 becomes 100000 and 39 becomes 111111.
    if (m.opcode < 8) out.Put(uint32_t(m.opcode), 4);
    else out.Put(uint32_t(m.opcode + 24), 6);
    if (m.byteModeBit) out.Put(line.byteMode ? 1 : 0, 1);

    for (const Operand& op : line.operands) {
      // A label or number as a jump target goes out as a 00 tag and the encoded target, with a
      // number taken as an absolute instruction index; register and memory operands of a jump go
      // through PutOperand.
      if (m.jump && (op.kind == Kind::Label || op.kind == Kind::Immediate)) {
        uint32_t target = op.value;
        if (op.kind == Kind::Label) {
          auto found = parsed.labels.find(op.label);
          if (found == parsed.labels.end()) Fail(line.number, "unknown label " + op.label);
          target = found->second;
        }
        out.Put(0, 2);
        out.PutVarNumber(EncodeJumpTarget(uint32_t(index), target));
      } else {
        PutOperand(out, op, line.byteMode, line.number);
      }
    }
  }
  std::vector<uint8_t> bytecode = std::move(out.bytes());
  SetFilterCheckByte(bytecode);
  return bytecode;
}

}  // namespace kovpack
