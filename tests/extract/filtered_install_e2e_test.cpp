// Installers whose files were packed with filters (x86-64 executables, one of
// them with our own filter that the module interprets, audio, an image), run as a parent process would run them: `zendor-sfx -s1 -d<dest>`.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/filter_samples.h"
#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/filtered_lz_encoder.h"
#include "kovpack/packer.h"

namespace fs = std::filesystem;

namespace {

using namespace filter_samples;

// Sample files from filter_samples are packed twice, once with one stream per file and once solid,
// and each installer is run silently. The installed tree must equal the source tree byte for byte.
TEST(FilteredInstall, FilteredFilesInstallByteForByte) {
  if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
  TempFolder folder;
  const fs::path source = folder / "source";
  fs::create_directories(source / "bin");
  test_installer::WriteFile(source / "bin" / "setup.exe", PortableExecutable(Code(400000, 1), 30000));
  test_installer::WriteFile(source / "bin" / "tool", Elf(Code(200000, 2)));
  const kovpack::Bytes engine = PortableExecutable(RipRelativeCode(300000, 5), 20000);
  test_installer::WriteFile(source / "bin" / "engine.dll", engine);
  // The engine holds RIP-relative code. This checks that the packer picks exactly one X64 filter
  // for it, so the installs below actually decode that filter; if the sample changed, the test
  // would stop covering it.
  std::vector<kovpack::FilterCandidate> engineFilters =
      kovpack::ChooseFilters(engine.data(), kovpack::FindFilterRanges(engine.data(), engine.size()), 2);
  ASSERT_EQ(engineFilters.size(), 1u);
  ASSERT_EQ(engineFilters[0].type, kovpack::FilterType::X64);
  test_installer::WriteFile(source / "chime.wav", Wave(40000));
  test_installer::WriteFile(source / "logo.bmp", Bitmap(240, 160));
  test_installer::WriteFile(source / "readme.txt", Text(20000));
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "one stream per file");
    // A fresh encoder is made on each pass because filteredFiles() counts per encoder; reusing one
    // encoder would double the count on the second pass.
    kovpack::FilteredLzEncoder encoder(2, true, true);
    kovpack::Bytes installer = test_installer::PackFolder(source, encoder, solid);
    EXPECT_EQ(encoder.filteredFiles(), 5u);  // all but the text

    // Each mode installs into its own folder, so the solid run cannot pass on files left by the
    // first run.
    const fs::path destination = folder / (solid ? "solid" : "plain");
    std::string output;
    // Both runs reuse folder/"setup" as the installer's path, and the captured output is printed
    // only when the exit code is not 0.
    EXPECT_EQ(test_installer::InstallSilently(folder / "setup", installer, destination, &output), 0) << output;
    EXPECT_EQ(test_installer::ReadTree(destination), test_installer::ReadTree(source));
  }
}

}  // namespace
