// Runs the Linux module as a separate process, as a user or a parent process
// would, and checks its exit code and what it leaves behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "helpers/test_installer.h"

namespace fs = std::filesystem;

namespace {

class ModuleProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("module-process-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // An installer: the module with an archive of one file after it.
    kovpack::ArchiveOptions options;
    options.prefix = test_installer::ModuleBytes();
    module_ = (folder_ / "setup").string();
    test_installer::WriteFile(module_, test_installer::MakeArchive({{"readme.txt", "installed"}}, options));
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the module in the test's folder with `arguments` and `input` on its
  // standard input; returns its exit code and keeps its output in output_.
  int Run(const std::string& arguments, const std::string& input) {
    std::ofstream(folder_ / "input") << input;
    std::string command = "cd '" + folder_.string() + "' && '" + module_ + "' " + arguments + " <input >output 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(folder_ / "output");
    output_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string module_;
  fs::path folder_;
  std::string output_;
};

TEST_F(ModuleProcess, EndOfInputAtTheStartPromptCancels) {
  EXPECT_EQ(Run("", ""), 255);
  EXPECT_NE(output_.find("Destination folder: " + folder_.string()), std::string::npos) << output_;
}

TEST_F(ModuleProcess, AnsweringTheStartPrompt) {
  struct Case {
    const char* what;
    std::string input;
    int exitCode;
    bool installed;
  };
  const Case cases[] = {
      {"q cancels", "q\n", 255, false},
      {"Enter installs into the -d folder", "\n", 0, true},
      {"a typed folder replaces it", "typed/folder\n\n", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ / "dest");
    EXPECT_EQ(Run("-d" + (folder_ / "dest").string(), c.input), c.exitCode) << output_;
    EXPECT_EQ(fs::exists(folder_ / "dest" / "readme.txt"), c.installed);
  }
  EXPECT_TRUE(fs::exists(folder_ / "typed" / "folder" / "readme.txt"));
}

TEST_F(ModuleProcess, SilentRunAsksNothingAndCreatesTheDestination) {
  fs::path destination = folder_ / "with space" / "dest";
  EXPECT_EQ(Run("-s1 \"-d" + destination.string() + "\"", ""), 0) << output_;
  EXPECT_TRUE(fs::exists(destination / "readme.txt"));
  EXPECT_EQ(output_.find("Destination folder"), std::string::npos) << output_;
}

}  // namespace
