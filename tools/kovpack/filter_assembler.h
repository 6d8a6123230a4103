#pragma once
// A small assembler for filter-machine programs. It turns text such as
//
//       mov   r2, r4
//   loop:
//       cmp.b [r0+1], 0xE8     ; byte mode
//       jnz   loop
//       ret
//
// into filter bytecode: the check byte, the static-data bit (and data), then the
// instructions, MSB first, padded with zero bits to a whole byte.
//
// Operands: registers r0..r7; numbers (decimal, 0x hex, negative values wrap to
// 32 bits); memory [rN], [rN+n], [rN-n], [n]; labels as jump and call targets.
// A number as a jump target is an absolute instruction index. `.b` after the
// mnemonic selects byte mode. Comments start with ';'.
//
// The encoding tables here are written from the bytecode format on their own,
// not shared with the decoder, so that the two check each other.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovpack {

class FilterAssemblyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Assembles a program; throws FilterAssemblyError with the line number on a
// mistake in the text.
std::vector<uint8_t> AssembleFilterProgram(const std::string& source,
                                           const std::vector<uint8_t>& staticData = {});

// The number of instructions the text holds (labels resolve to these indexes).
size_t CountFilterInstructions(const std::string& source);

// Sets byte 0 to the XOR of all later bytes, as the decoder checks.
void SetFilterCheckByte(std::vector<uint8_t>& bytecode);

}  // namespace kovpack
