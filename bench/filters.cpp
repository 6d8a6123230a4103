// Throughput of the standard filters: native, and our machine programs for the
// same filters run by the interpreter. Blocks are the largest each filter takes;
// E8 and E8E9 run over real machine code (a file given as the second argument,
// /usr/bin/bash by default), the others over random bytes.
//
//   build/native/bench/bench_filters [repetitions] [code file]
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kovpack/filter_programs.h"
#include "unpack/filter_vm.h"

namespace {

using namespace kovpack;

// `size` is the block length in bytes; `r0` and `r1` are loaded into registers 0 and 1 before
// every run.
struct Case {
  const char* name;
  StandardFilterKind kind;
  uint32_t size;
  uint32_t r0, r1;
};

double RunSeconds(FilterVm& vm, const std::vector<uint8_t>& bytecode, const std::vector<uint8_t>& block, const Case& c,
                  int repetitions) {
  FilterProgram program;
  // The program is prepared once, before the clock starts, so only the runs are timed.
  vm.PrepareFilterProgram(bytecode.data(), bytecode.size(), program);
  std::clock_t start = std::clock();  // processor time: the machine may be shared
  for (int i = 0; i < repetitions; i++) {
    // Reloading the block each repetition gives every run the same input instead of what the
    // previous run left in memory.
    vm.LoadVmMemory(0, block.data(), block.size());
    program.initialRegisters[0] = c.r0;
    program.initialRegisters[1] = c.r1;
    program.initialRegisters[3] = VM_GLOBAL_ADDRESS;
    program.initialRegisters[4] = c.size;
    program.initialRegisters[6] = 0x10000;
    // Global data is rebuilt zeroed every run, with the block length written at
    // VM_GLOBAL_BLOCK_LENGTH.
    program.globalData.Resize(VM_FIXED_GLOBAL_SIZE);
    std::memset(program.globalData.data(), 0, VM_FIXED_GLOBAL_SIZE);
    std::memcpy(program.globalData.data() + VM_GLOBAL_BLOCK_LENGTH, &c.size, 4);
    // A run that stops early is only reported; its time still counts.
    if (!vm.RunFilterProgram(program)) std::printf("  (%s: budget exhausted)\n", c.name);
  }
  return double(std::clock() - start) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 20;
  const Case cases[] = {
      {"E8", StandardFilterKind::E8, 0x3BFFF, 0, 0},
      {"E8E9", StandardFilterKind::E8E9, 0x3BFFF, 0, 0},
      {"ITANIUM", StandardFilterKind::ITANIUM, 0x3BFFF, 0, 0},
      {"DELTA", StandardFilterKind::DELTA, 0x1DFFF, 4, 0},
      {"RGB", StandardFilterKind::RGB, 0x1DFFF, 3 * 640 + 3, 0},
      {"AUDIO", StandardFilterKind::AUDIO, 0x1DFFF, 2, 0},
      {"UPCASE", StandardFilterKind::UPCASE, 0x1DFFF, 0, 0},
  };
  std::vector<uint8_t> code;
  // Reads at most 0x3BFFF bytes; a missing or shorter file leaves `code` short, and the random
  // block is then kept.
  if (FILE* f = std::fopen(argc > 2 ? argv[2] : "/usr/bin/bash", "rb")) {
    code.resize(0x3BFFF);
    code.resize(std::fread(code.data(), 1, code.size(), f));
    std::fclose(f);
  }
  std::mt19937 random(1);
  FilterVm vm;
  vm.Allocate();
  std::printf("%-8s %14s %18s\n", "filter", "native MB/s", "interpreted MB/s");
  for (const Case& c : cases) {
    std::vector<uint8_t> block(c.size);
    for (auto& b : block) b = uint8_t(random());
    bool isCode = c.kind == StandardFilterKind::E8 || c.kind == StandardFilterKind::E8E9;
    if (isCode && code.size() == block.size()) block = code;
    // Megabytes over all repetitions: 0x3BFFF is 245,759 bytes, times 20 gives about 4.92 MB.
    double mb = double(c.size) * repetitions / 1e6;
    double native = mb / RunSeconds(vm, StandardFilterBytecode(c.kind), block, c, repetitions);
    std::vector<uint8_t> program = StandardFilterProgram(c.kind);
    if (program.empty()) {
      std::printf("%-8s %14.1f %18s\n", c.name, native, "(no program)");
      continue;
    }
    // The interpreter gets a tenth of the repetitions, at least one: 20 gives 2, 5 gives 1.
    int few = repetitions / 10 > 0 ? repetitions / 10 : 1;
    double interpreted = double(c.size) * few / 1e6 / RunSeconds(vm, program, block, c, few);
    std::printf("%-8s %14.1f %18.1f\n", c.name, native, interpreted);
  }
  return 0;
}
