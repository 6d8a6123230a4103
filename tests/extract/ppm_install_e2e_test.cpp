// Installers whose files are coded with the PPM model, alone or mixed with LZ,
// each file on its own and as one solid stream, run as a parent process would
// run them: `zendor-sfx -s1 -d<destination>`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/mixed_encoder.h"
#include "kovpack/packer.h"

namespace fs = std::filesystem;

namespace {

// Seeded, so each run packs the same text; the smaller of two draws favours the earlier words,
// giving prose-like, compressible text cut to exactly size bytes.
std::string Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"Setup ", "copies ", "the ", "files ", "to ", "your ", "computer", ". ",
                                       "\r\n",   "Click ",  "Next ", "to ",   "continue", ", ", "or ", "Cancel "};
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < size) out += kWords[std::min(rng() % 16, rng() % 16)];
  out.resize(size);
  return out;
}

// A random 4096-byte block repeated, about one byte in 64 replaced by a fresh random byte, so long
// matches exist but the data is not uniform.
std::string Binary(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string block(4096, '\0');
  for (char& c : block) c = char(rng());
  std::string out;
  while (out.size() < size) {
    for (char c : block) out.push_back(rng() % 64 == 0 ? char(rng()) : c);
  }
  out.resize(size);
  return out;
}

class PpmInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test needs the module with an archive appended; a build whose module is too large skips
    // it.
    if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
    fs::create_directories(source / "docs");
    fs::create_directories(source / "bin");
    std::ofstream(source / "docs" / "license.txt", std::ios::binary) << Text(200000, 1);
    std::ofstream(source / "docs" / "readme.txt", std::ios::binary) << Text(30000, 2);
    std::ofstream(source / "bin" / "engine.dll", std::ios::binary) << Binary(150000, 3);
    std::ofstream(source / "setup.ini", std::ios::binary) << "[setup]\r\nrun=bin\\engine.dll\r\n";
  }

  // Packs the source tree with the given encoder, as one solid stream or file by file, installs it
  // silently into destination, and keeps the run's output for failure messages.
  int PackAndInstall(kovpack::Encoder& encoder, bool solid) {
    return test_installer::InstallSilently(folder / "setup", test_installer::PackFolder(source, encoder, solid),
                                           destination, &output);
  }

  TempFolder folder;
  fs::path source = folder / "source";
  fs::path destination = folder / "installed";
  std::string output;
};

TEST_F(PpmInstallTest, InstallsFilesCodedByEitherCoderAloneAndSolid) {
  struct Case {
    const char* name;
    kovpack::CoderChoice choice;
    bool solid;
    uint64_t lzFiles, ppmFiles;
  };
  // The four source files; the counts are the encoder's tallies of which coder each file got,
  // Smaller picking per file.
  const Case cases[] = {
      {"ppm, files on their own", kovpack::CoderChoice::Ppm, false, 0, 4},
      {"ppm, solid", kovpack::CoderChoice::Ppm, true, 0, 4},
      {"the smaller per file", kovpack::CoderChoice::Smaller, false, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case installs into an empty destination, so ReadTree compares only what this case
    // wrote.
    fs::remove_all(destination);
    kovpack::MixedEncoder encoder(c.choice, kovpack::LzEncoder::kFastest);
    EXPECT_EQ(PackAndInstall(encoder, c.solid), 0) << output;
    EXPECT_EQ(test_installer::ReadTree(destination), test_installer::ReadTree(source));
    EXPECT_EQ(encoder.lzFiles(), c.lzFiles);
    EXPECT_EQ(encoder.ppmFiles(), c.ppmFiles);
  }
}

}  // namespace
