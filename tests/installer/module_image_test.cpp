// Checks the built modules' images: small enough (the Windows modules within
// their size budget, the Linux one so that an appended archive lies within the
// searched range), and free of the byte strings that the archive
// search and the localization scan look for (a copy inside the module would be
// found before the real one). The Windows modules are those of the build folders
// this build was configured with (ZENDOR_WIN64_MODULE, ZENDOR_WIN32_MODULE);
// CTest brings them up to date with their sources before this test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/limits_and_versions.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

TEST(ModuleImage, SmallAndFreeOfSearchedStrings) {
  const std::string modules[] = {std::string(ZENDOR_BUILD_DIR) + "/zendor-sfx", ZENDOR_WIN64_MODULE,
                                 ZENDOR_WIN32_MODULE};
  // Put together here so that this test's own image holds neither. The scan
  // for a translation stops at the first six signature bytes already, and
  // looks for the 13 marker bytes.
  std::string signature = "Kov";
  signature += "!\x1a\x07";
  const std::string marker = std::string(3, '*') + "messages" + std::string(2, '*');

  for (const std::string& path : modules) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(fs::exists(path)) << "the module is not built";
    std::ifstream in(path, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The Windows modules keep to their size budget; the Linux module only has
    // to leave an appended archive within the searched range. A sanitizer
    // build's own module is instrumented and far larger; the Windows modules
    // are release builds whatever this build is.
    if (path.ends_with(".exe")) EXPECT_LE(image.size(), kModuleSizeLimit);
    else if (!kSanitizerBuild) EXPECT_LT(image.size(), kArchiveSearchWindow);
    EXPECT_EQ(image.find(signature), std::string::npos) << "the archive signature is in the module";
    EXPECT_EQ(image.find(marker), std::string::npos) << "the localization marker is in the module";
  }
}

}  // namespace
