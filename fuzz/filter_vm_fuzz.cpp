// Prepares and runs arbitrary filter bytecode over arbitrary machine memory, and
// runs the native standard filters with arbitrary registers. Every access must
// stay inside the machine's memory; every run must end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= uint32_t(Byte()) << (8 * i);
    return v;
  }
  const uint8_t* Take(size_t n, size_t* taken) {
    *taken = n < size_ - pos_ ? n : size_ - pos_;
    const uint8_t* p = data_ + pos_;
    pos_ += *taken;
    return p;
  }
  size_t Left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

FilterVm& Machine() {
  static FilterVm vm;
  if (!vm.IsAllocated()) {
    vm.Allocate();
    vm.instructionBudget = 100000;
  }
  return vm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  FilterVm& vm = Machine();
  const uint8_t mode = in.Byte();
  uint32_t regs[8];
  for (int i = 0; i < 8; i++) regs[i] = in.Word();

  if (mode & 1) {
    // A standard filter with any registers over memory as the input leaves it.
    size_t taken;
    uint32_t position = in.Word() & VM_MEMORY_MASK;
    const uint8_t* block = in.Take(in.Left(), &taken);
    vm.LoadVmMemory(position, block, taken);
    RunStandardFilter(StandardFilterKind((mode >> 1) % 9), vm.Memory(), regs);
    return 0;
  }

  size_t codeLength;
  const uint8_t* code = in.Take(in.Word() % 4096, &codeLength);
  uint8_t bytecode[4096];
  if (codeLength > 0) std::memcpy(bytecode, code, codeLength);
  if ((mode & 2) && codeLength > 0) {  // most inputs get a valid check byte
    uint8_t check = 0;
    for (size_t i = 1; i < codeLength; i++) check ^= bytecode[i];
    bytecode[0] = check;
  }
  FilterProgram program;
  vm.PrepareFilterProgram(bytecode, codeLength, program);
  for (int i = 0; i < 7; i++) program.initialRegisters[i] = regs[i];
  size_t globalLength;
  const uint8_t* global = in.Take(in.Word() % (VM_GLOBAL_SIZE + 64), &globalLength);
  program.globalData.Append(global, globalLength);

  size_t blockLength;
  const uint8_t* block = in.Take(in.Left(), &blockLength);
  vm.LoadVmMemory(regs[7] & VM_MEMORY_MASK, block, blockLength);

  // Twice: the second run starts from what the first left (kept global data,
  // a program disabled by the budget, changed immediates).
  for (int run = 0; run < 2; run++) {
    vm.RunFilterProgram(program);
    const uint8_t* output = vm.Output(program);  // the output range must be readable
    uint32_t sum = 0;
    for (uint32_t i = 0; i < program.outputLength; i++) sum += output[i];
    volatile uint32_t sink;
    sink = sum;
    (void)sink;
  }
  return 0;
}
