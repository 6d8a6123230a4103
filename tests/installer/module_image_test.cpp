// Checks the built modules' images: small enough that an appended archive lies
// within the searched range, and free of the byte strings that the archive
// search and the localization scan look for (a copy inside the module would be
// found before the real one).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kModuleSizeLimit = 409600;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

TEST(ModuleImage, SmallAndFreeOfSearchedStrings) {
  const std::string source = ZENDOR_SOURCE_DIR;
  const std::string modules[] = {std::string(ZENDOR_BUILD_DIR) + "/zendor-sfx",
                                 source + "/build/win64/zendor-sfx.exe", source + "/build/win32/zendor-sfx.exe"};
  // Put together here so that this test's own image holds neither. The scan
  // for a translation stops at the first six signature bytes already, and
  // looks for the 13 marker bytes.
  std::string signature = "Kov";
  signature += "!\x1a\x07";
  const std::string marker = std::string(3, '*') + "messages" + std::string(2, '*');

  int checked = 0;
  for (const std::string& path : modules) {
    if (!fs::exists(path)) continue;
    SCOPED_TRACE(path);
    checked++;
    std::ifstream in(path, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A sanitizer build's own module is instrumented and far larger; the
    // Windows modules are release builds whatever this build is.
    if (!kSanitizerBuild || path.ends_with(".exe")) EXPECT_LE(image.size(), kModuleSizeLimit);
    EXPECT_EQ(image.find(signature), std::string::npos) << "the archive signature is in the module";
    EXPECT_EQ(image.find(marker), std::string::npos) << "the localization marker is in the module";
  }
  ASSERT_GT(checked, 0) << "the native module is built with the tests";
}

}  // namespace
