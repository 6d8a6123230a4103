/*
 * Builds small, repeatable test inputs: x86-64-like instruction streams, PE and ELF containers
 * that wrap such code, PCM audio, a 24-bit bitmap, fixed-width records, random bytes and text. The
 * generators that draw random numbers each seed their own std::mt19937, from the caller's seed or
 * a fixed constant, so the same arguments give the same bytes. The container builders start from a
 * zeroed header, fill its fields through the little-endian Put helpers, and place the payload
 * behind it. The Put helpers write in place and never grow the vector.
 */
#include "helpers/filter_samples.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace filter_samples {

// Writes the low two bytes of v, least significant first, at b[at]. Those bytes must already
// exist, because the helper indexes the vector and never grows it.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// The low 32 bits go first, so 0x1122334455667788 is stored as 88 77 66 55 44 33 22 11.
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  Put32(b, at, uint32_t(v));
  Put32(b, at + 4, uint32_t(v >> 32));
}

// x86-64-like code: calls from everywhere to a few targets, and filler.
std::vector<uint8_t> Code(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data;
  while (data.size() < size) {
    // The target is one of 40 addresses, 0x1000 + 0x800·k. Subtracting the position just past the
    // 5-byte instruction makes position + 5 + relative equal that target. At position 0 with k =
    // 0, the operand is 0xFFB.
    uint32_t relative = uint32_t(0x1000 + 0x800 * (random() % 40)) - uint32_t(data.size() + 5);
    data.push_back(0xE8);
    for (int i = 0; i < 4; i++) data.push_back(uint8_t(relative >> (8 * i)));
    const uint8_t filler[] = {0x48, 0x89, 0xC7, 0x48, 0x8B, 0x45, 0xF8, 0x31, 0xC0};
    // Appends the first 0 to 8 of the 9 filler bytes, so instructions start at irregular
    // positions.
    data.insert(data.end(), filler, filler + random() % 9);
  }
  // Cuts the stream to exactly size bytes, and the last instruction may be cut off partway.
  data.resize(size);
  return data;
}

std::vector<uint8_t> RipRelativeCode(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data;
  // The operand is taken relative to the position just after its own 4 bytes. Operand position + 4
  // + relative therefore equals target, whatever opcode bytes come before it.
  auto operandTo = [&](uint32_t target) {
    uint32_t relative = target - uint32_t(data.size() + 4);
    for (int i = 0; i < 4; i++) data.push_back(uint8_t(relative >> (8 * i)));
  };
  while (data.size() < size) {
    // This value is drawn before the opcode choice, even when the default case replaces it. The
    // order of draws, and with it the output for a seed, depends on this ordering.
    uint32_t variable = uint32_t(0x60000 + 0x40 * (random() % 60));
    switch (random() % 4) {
      case 0: data.insert(data.end(), {0x48, 0x8D, 0x05}); break;  // lea rax, [rip+d]
      case 1: data.insert(data.end(), {0x48, 0x8B, 0x0D}); break;  // mov rcx, [rip+d]
      case 2: data.insert(data.end(), {0xFF, 0x15}); break;        // call [rip+d]
      // The remaining quarter writes the 0xE8 form from Code, aimed at the same 40 targets.
      default: data.push_back(0xE8); variable = uint32_t(0x1000 + 0x800 * (random() % 40)); break;
    }
    operandTo(variable);
    const uint8_t filler[] = {0x48, 0x89, 0xC7, 0x48, 0x8B, 0x45, 0xF8, 0x31, 0xC0};
    data.insert(data.end(), filler, filler + random() % 9);
  }
  data.resize(size);
  return data;
}

// A portable executable for x86-64 with a code section and a data section.
std::vector<uint8_t> PortableExecutable(const std::vector<uint8_t>& code, size_t dataSize) {
  std::vector<uint8_t> file(0x400, 0);
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, 0x80);
  std::memcpy(&file[0x80], "PE\0\0", 4);
  Put16(file, 0x84, 0x8664);
  Put16(file, 0x86, 2);     // sections
  Put16(file, 0x94, 0xF0);  // optional header size
  // The section table starts 4 signature bytes and a 20-byte file header past 0x80, plus the 0xF0
  // optional header, which gives 0x188. Each entry is 40 bytes, so the second section's fields sit
  // 40 further on.
  size_t table = 0x80 + 24 + 0xF0;
  // The code sits right after the 0x400-byte header, and the data right after the code, with no
  // padding.
  uint32_t codeAt = 0x400, dataAt = uint32_t(0x400 + code.size());
  Put32(file, table + 16, uint32_t(code.size()));
  Put32(file, table + 20, codeAt);
  Put32(file, table + 36, 0x60000020);  // code, execute, read
  Put32(file, table + 40 + 16, uint32_t(dataSize));
  Put32(file, table + 40 + 20, dataAt);
  Put32(file, table + 40 + 36, 0xC0000040);  // initialized data
  file.insert(file.end(), code.begin(), code.end());
  // Data bytes follow i*7 modulo 256: 0, 7, 14, …, 252, then 3.
  for (size_t i = 0; i < dataSize; i++) file.push_back(uint8_t(i * 7));
  return file;
}

// A 64-bit ELF file for x86-64 with one executable section.
std::vector<uint8_t> Elf(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> file(0x40, 0);
  std::memcpy(&file[0], "\x7F" "ELF", 4);
  // These are the ELF class and data-encoding bytes: 64-bit, little-endian.
  file[4] = 2;
  file[5] = 1;
  Put16(file, 18, 62);
  file.insert(file.end(), code.begin(), code.end());
  // The section table goes right after the code. Its offset is known only once the code is
  // appended, so the header field at 40 is written afterwards.
  size_t table = file.size();
  Put64(file, 40, table);
  Put16(file, 58, 64);
  Put16(file, 60, 2);
  // Adds two 64-byte entries: the first stays all zero, and the second describes the code at 0x40.
  // With 100 bytes of code, the table starts at 164 and the file is 292 bytes.
  file.resize(table + 128, 0);
  Put32(file, table + 64 + 4, 1);    // section 1: program bits
  Put64(file, table + 64 + 8, 6);    // alloc, execute
  Put64(file, table + 64 + 24, 0x40);
  Put64(file, table + 64 + 32, code.size());
  return file;
}

// 16-bit stereo PCM: two slow sine waves.
std::vector<uint8_t> Wave(size_t frames) {
  std::vector<uint8_t> file(44, 0);
  std::memcpy(&file[0], "RIFF", 4);
  std::memcpy(&file[8], "WAVE", 4);
  std::memcpy(&file[12], "fmt ", 4);
  Put32(file, 16, 16);
  Put16(file, 20, 1);
  Put16(file, 22, 2);
  Put32(file, 24, 44100);
  // The byte rate and block alignment follow from 2 channels of 2 bytes each: 4 bytes per frame
  // and 176400 bytes per second.
  Put32(file, 28, 44100 * 4);
  Put16(file, 32, 4);
  Put16(file, 34, 16);
  std::memcpy(&file[36], "data", 4);
  Put32(file, 40, uint32_t(frames * 4));
  for (size_t i = 0; i < frames; i++) {
    // The left channel peaks at 9000 + 700 = 9700 and the right at 8000, both inside int16_t.
    int16_t left = int16_t(9000 * std::sin(double(i) * 0.013) + 700 * std::sin(double(i) * 0.31));
    int16_t right = int16_t(8000 * std::sin(double(i) * 0.017 + 1));
    for (int16_t v : {left, right}) {
      file.push_back(uint8_t(v));
      // The uint16_t cast yields the two's-complement bytes, so -1 is stored as FF FF.
      file.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
  return file;
}

// A 24-bit bitmap with smooth colours.
std::vector<uint8_t> Bitmap(int width, int height) {
  std::vector<uint8_t> file(54, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 10, 54);
  Put32(file, 14, 40);
  Put32(file, 18, uint32_t(width));
  Put32(file, 22, uint32_t(height));
  Put16(file, 26, 1);
  Put16(file, 28, 24);
  std::mt19937 random(9);
  // Each row is padded with zeros to a multiple of 4 bytes, counted from the pixel start at 54.
  // With width 5, a row has 15 bytes and gets 1 padding byte.
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // Shade rises with x and y, plus noise of 0 to 2. Each channel is cut to a byte, so large
      // images wrap: shade 230 gives red 260, stored as 4.
      int shade = (x * 3 + y * 2) / 4 + int(random() % 3);
      file.push_back(uint8_t(shade / 2 + 20));  // blue
      file.push_back(uint8_t(shade));           // green
      file.push_back(uint8_t(shade + 30));      // red
    }
    while ((file.size() - 54) % 4) file.push_back(0);
  }
  return file;
}

// Records of three slowly growing fields.
std::vector<uint8_t> Table(size_t records) {
  std::vector<uint8_t> data;
  std::mt19937 random(3);
  uint32_t a = 100, b = 5000;
  for (size_t i = 0; i < records; i++) {
    a += random() % 4;
    b += 17 + random() % 3;
    // Each 6-byte record holds the low 16 bits of a, the low 24 bits of b, and i mod 7. Per
    // record, a grows by 0 to 3 and b by 17 to 19.
    const uint8_t record[] = {uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(i % 7)};
    data.insert(data.end(), record, record + sizeof(record));
  }
  return data;
}

std::vector<uint8_t> Random(size_t size) {
  std::mt19937 random(77);
  std::vector<uint8_t> data(size);
  // Each byte is the low byte of one draw from an engine seeded with 77.
  for (auto& b : data) b = uint8_t(random());
  return data;
}

std::vector<uint8_t> Text(size_t size) {
  std::string s;
  while (s.size() < size) s += "The destination folder is created when it does not exist yet.\r\n";
  // The repeated line overshoots, so the copy is cut to exactly size bytes, possibly mid-line. A
  // size of 0 gives an empty vector.
  return std::vector<uint8_t>(s.begin(), s.begin() + std::ptrdiff_t(size));
}

}  // namespace filter_samples
