// Decryption throughput of both AES paths beside `openssl enc -d -aes-128-cbc`
// on the same data in the same run, and the time of one key derivation.
//
//   bench_crypto [MiB of data, default 128] [repetitions, default 5]
//
// The module's paths decrypt in memory, in 32 KiB calls as the decoders read.
// openssl is timed as a process reading the file from the page cache and writing
// to /dev/null; its start-up (timed on one block) is also shown subtracted. As
// that still counts openssl's file I/O, its in-memory figure from `openssl speed`
// on 32 KiB calls is shown too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/key_derivation.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Writes each byte as two lowercase hex digits; `two` holds the two digits and snprintf's
// terminator, so the 16-byte key and IV each become 32 characters for openssl's -K and -iv.
std::string ToHex(const uint8_t* bytes, size_t size) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < size; i++) {
    std::snprintf(two, sizeof(two), "%02x", bytes[i]);
    text += two;
  }
  return text;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Best time of `repetitions` decryptions of the whole buffer; `result` receives
// the plaintext of the last one.
double TimeModulePath(AesPath path, const uint8_t key[16], const uint8_t iv[16], const std::vector<uint8_t>& ciphertext,
                      int repetitions, std::vector<uint8_t>& result) {
  // Starts high so the first run always replaces it; -1 comes back instead when the path cannot be
  // selected.
  double best = 1e30;
  for (int rep = 0; rep < repetitions; rep++) {
    // Decryption is in place, so each repetition starts again from a fresh copy of the ciphertext,
    // and `result` ends up holding the last run's plaintext.
    result = ciphertext;
    AesDecryptor aes;
    if (!aes.UsePath(path)) return -1;
    aes.Init(key, iv);
    Clock::time_point start = Clock::now();
    // Decrypts in 32768-byte calls on one decryptor, as the decoders read; main's sizes are whole
    // MiB, so every call gets a full chunk, a multiple of the 16-byte AES block.
    for (size_t offset = 0; offset < result.size(); offset += 32768) {
      size_t size = std::min<size_t>(32768, result.size() - offset);
      aes.DecryptCbc(result.data() + offset, ptrdiff_t(size), result.data() + offset);
    }
    // Only the decryption loop is timed: the copy, construction and Init above stay outside.
    best = std::min(best, SecondsSince(start));
  }
  return best;
}

// openssl's own in-memory figure for the same cipher and call size, bytes per
// second, or -1 when it cannot be had.
double OpensslSpeed() {
  // -mr asks for machine-readable lines and stderr is dropped, so only result lines are parsed.
  FILE* pipe = popen("openssl speed -mr -evp aes-128-cbc -decrypt -bytes 32768 -seconds 1 2>/dev/null", "r");
  if (pipe == nullptr) return -1;
  char line[256];
  double speed = -1;
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    const char* value = std::strrchr(line, ':');
    // Keeps the text after the last colon of each "+F:" line, read as bytes per second; a later
    // such line overwrites an earlier one, and -1 stays when there is none.
    if (std::strncmp(line, "+F:", 3) == 0 && value != nullptr) speed = std::atof(value + 1);
  }
  pclose(pipe);
  return speed;
}

// Wall time of the whole process, start-up included; any nonzero exit status ends the timing with
// -1.
double TimeCommand(const std::string& command, int repetitions) {
  double best = 1e30;
  for (int rep = 0; rep < repetitions; rep++) {
    Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    best = std::min(best, SecondsSince(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 128;
  int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
  if (mebibytes == 0 || repetitions <= 0) {
    std::fprintf(stderr, "usage: bench_crypto [MiB] [repetitions]\n");
    return 2;
  }
  // Sizes are in MiB but figures in MB: 128 gives 134,217,728 bytes, reported as 134.2 MB.
  const size_t size = mebibytes << 20;
  const double megabytes = double(size) / 1e6;

  std::mt19937_64 generator(20240601);
  uint8_t key[16], iv[16];
  for (uint8_t& b : key) b = uint8_t(generator());
  for (uint8_t& b : iv) b = uint8_t(generator());
  std::vector<uint8_t> ciphertext(size);
  // Random bytes serve as ciphertext since CBC decryption accepts any whole blocks; filling 8
  // bytes per step never overruns because the size is a whole number of MiB.
  for (size_t i = 0; i < size; i += 8) {
    uint64_t word = generator();
    std::memcpy(&ciphertext[i], &word, 8);
  }

  std::printf("AES-128 CBC decryption of %zu MiB, best of %d (MB = 10^6 bytes)\n", mebibytes, repetitions);
  std::vector<uint8_t> tablesResult, instructionsResult;
  // The table path is capped at three repetitions, whatever was asked.
  double tables = TimeModulePath(AesPath::Tables, key, iv, ciphertext, std::min(repetitions, 3), tablesResult);
  std::printf("  module, table path:        %8.3f s  %8.1f MB/s\n", tables, megabytes / tables);
  double instructions = -1;
  if (AesInstructionsAvailable()) {
    instructions = TimeModulePath(AesPath::Instructions, key, iv, ciphertext, repetitions, instructionsResult);
    std::printf("  module, AES instructions:  %8.3f s  %8.1f MB/s\n", instructions, megabytes / instructions);
    // Both module paths must give byte-identical plaintext before openssl is compared with them.
    if (instructionsResult != tablesResult) {
      std::printf("  MISMATCH: the two paths disagree\n");
      return 1;
    }
  } else {
    std::printf("  module, AES instructions:  not offered by this processor\n");
  }

  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string input = dir + "/bench_crypto_input.bin", output = dir + "/bench_crypto_output.bin";
  const std::string tiny = dir + "/bench_crypto_tiny.bin";
  WriteFile(input, ciphertext);
  // One 16-byte block, so its run time is taken as openssl's start-up cost.
  WriteFile(tiny, std::vector<uint8_t>(ciphertext.begin(), ciphertext.begin() + 16));
  // -nopad keeps openssl from checking or stripping padding, so its output has the input's length
  // and can match the module's raw CBC output.
  const std::string openssl = "openssl enc -d -aes-128-cbc -nopad -K " + ToHex(key, 16) + " -iv " + ToHex(iv, 16);
  // One untimed run writes real output for the comparison; the timed runs below write to
  // /dev/null.
  int status = std::system((openssl + " -in " + input + " -out " + output).c_str());
  bool opensslAgrees = status == 0 && ReadFile(output) == tablesResult;
  double opensslTime = TimeCommand(openssl + " -in " + input + " -out /dev/null", repetitions);
  double startup = TimeCommand(openssl + " -in " + tiny + " -out /dev/null", repetitions);
  std::remove(input.c_str());
  std::remove(output.c_str());
  std::remove(tiny.c_str());
  if (opensslTime < 0) {
    std::printf("  openssl: could not be run\n");
  } else {
    std::printf("  openssl enc -d (process):  %8.3f s  %8.1f MB/s  (output %s)\n", opensslTime, megabytes / opensslTime,
                opensslAgrees ? "identical" : "DIFFERS");
    // Subtracting the one-block run, e.g. 0.300 s minus 0.012 s start-up, leaves 0.288 s for the
    // data.
    double net = opensslTime - startup;
    std::printf("  openssl without start-up:  %8.3f s  %8.1f MB/s  (start-up %.3f s)\n", net, megabytes / net, startup);
    double speed = OpensslSpeed();
    if (speed > 0) {
      // double(size) / speed turns openssl's bytes per second into seconds for this benchmark's
      // data size.
      std::printf("  openssl speed (in memory): %8.3f s  %8.1f MB/s\n", double(size) / speed, speed / 1e6);
    }
    if (instructions > 0) {
      // Ratios of times: below 1 means the module's AES instructions path was faster.
      std::printf("  AES instructions / openssl time: %.2f (process), %.2f (without start-up)", instructions / opensslTime,
                  instructions / net);
      if (speed > 0) std::printf(", %.2f (in memory)", instructions / (double(size) / speed));
      std::printf("\n");
    }
  }

  std::printf("Key derivation (262,144 SHA-1 steps), best of %d:\n", repetitions);
  struct Case {
    const char* name;
    const char* password;
    bool preserveInput;
  } cases[] = {{"8-character password, salt", "pa55word", true},
               {"64-character password, salt, altering", "0123456789012345678901234567890123456789012345678901234567890123", false}};
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& c : cases) {
    double best = 1e30;
    for (int rep = 0; rep < repetitions; rep++) {
      // Called before every repetition so each timed derivation starts with the key cache emptied.
      WipeKeyCache();
      uint8_t k[16], v[16];
      Clock::time_point start = Clock::now();
      GetKeyAndIv(c.password, salt, c.preserveInput, k, v);
      best = std::min(best, SecondsSince(start));
    }
    std::printf("  %-40s %7.1f ms\n", c.name, best * 1e3);
  }
  WipeKeyCache();
  // Exits 1 only when openssl could be timed but its output was not identical; not having openssl
  // at all is not a failure.
  return opensslAgrees || opensslTime < 0 ? 0 : 1;
}
