// Installers whose files the packer compressed with LZ, run as a parent process
// would run them: the module decodes every file, solid or not, and a damaged
// compressed file ends with exit code 3 and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/damage.h"
#include "kovpack/packer.h"

namespace fs = std::filesystem;

namespace {

class LzInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
    // Text, machine-code-like records, noise, an empty file and many small files.
    fs::create_directories(source / "include" / "sub");
    fs::create_directories(source / "bin");
    std::mt19937 random(3);
    std::string text;
    for (int i = 0; text.size() < 200000; i++)
      text += "#define SYMBOL_" + std::to_string(i % 977) + " (" + std::to_string(i * 7) + ")\n";
    std::ofstream(source / "include" / "big.h") << text;
    for (int i = 0; i < 60; i++)
      std::ofstream(source / "include" / "sub" / ("h" + std::to_string(i) + ".h"))
          << text.substr(size_t(i) * 997, size_t(i) * 31);
    std::ofstream(source / "bin" / "tool.dll", std::ios::binary) << CodeLike(300000);
    std::string noise(100000, '\0');
    for (char& c : noise) c = char(random());
    std::ofstream(source / "bin" / "noise.bin", std::ios::binary) << noise;
    std::ofstream(source / "empty.txt");
  }

  // Machine-code-like records with varying fields.
  static std::string CodeLike(size_t size) {
    std::mt19937 next{uint32_t(size)};
    std::string code;
    while (code.size() < size) {
      uint32_t field = next() % 4096;
      code += std::string("\x48\x8B\x05", 3) + char(field) + char(field >> 8) + std::string("\0\0\xE8", 3) +
              char(random()) + char(random() & 3);
    }
    return code;
  }

  // Packs the source folder with the named method into an installer, damages
  // it if asked, and installs it silently; returns the exit code.
  int PackAndInstall(const std::string& method, bool solid, const test_installer::ArchiveDamage& damage = nullptr) {
    std::unique_ptr<kovpack::Encoder> encoder = kovpack::MakeEncoder(method);
    fs::remove_all(destination);
    return test_installer::InstallSilently(folder / "setup", test_installer::PackFolder(source, *encoder, solid, damage),
                                           destination, &output);
  }

  TempFolder folder;
  fs::path source = folder / "source";
  fs::path destination = folder / "target";
  std::string output;
};

TEST_F(LzInstallTest, FastestAndBestSolidOrNotInstallTheSameTree) {
  for (const char* method : {"fastest", "best"}) {
    for (bool solid : {false, true}) {
      SCOPED_TRACE(std::string(method) + (solid ? " solid" : ""));
      EXPECT_EQ(PackAndInstall(method, solid), 0) << output;
      EXPECT_TRUE(test_installer::ReadTree(destination) == test_installer::ReadTree(source));
    }
  }
}

// A file larger than the window, alone and within a solid stream: the decoder
// wraps around its window while the output goes on.
TEST_F(LzInstallTest, FilesLargerThanTheWindow) {
  std::ofstream(source / "bin" / "large.dll", std::ios::binary) << CodeLike(4500000);
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "per file");
    EXPECT_EQ(PackAndInstall("fastest", solid), 0) << output;
    EXPECT_TRUE(test_installer::ReadTree(destination) == test_installer::ReadTree(source));
  }
}

TEST_F(LzInstallTest, DamagedCompressedFileEndsWithCode3) {
  int code = PackAndInstall("fastest", false, [](kovpack::Bytes& bytes, const kovpack::ArchiveWriter& writer) {
    for (const kovpack::BlockRecord& block : writer.Layout())
      if (block.name == "include\\big.h") kovpack::damage::ChangeDataByte(bytes, block, block.dataSize / 2);
  });
  EXPECT_EQ(code, 3) << output;
  EXPECT_FALSE(fs::exists(destination / "include" / "big.h"));
  EXPECT_TRUE(fs::exists(destination / "bin" / "tool.dll"));
  EXPECT_NE(output.find("CRC failed in include\\big.h"), std::string::npos) << output;
}

}  // namespace
