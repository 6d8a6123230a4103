// Runs the Linux module as a separate process, as a user or a parent process
// would, and checks its exit code and what it leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/translation.h"

using test_installer::Damage;

namespace fs = std::filesystem;

namespace {

class ModuleProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = std::string(ZENDOR_BUILD_DIR) + "/zendor-sfx";
    ASSERT_TRUE(fs::exists(module_)) << module_;
  }

  // The Linux module with an archive of one file appended, in the test's folder;
  // `translation` (a file of samples/languages) goes between the two.
  std::string MakeInstaller(Damage damage = Damage::None, const std::string& translation = "") {
    fs::path installer = folder_ / "setup";
    kovpack::ArchiveOptions options;
    options.prefix = test_installer::ReadBytes(module_);
    if (!translation.empty()) {
      kovpack::Bytes file = test_installer::ReadBytes(std::string(ZENDOR_SOURCE_DIR) + "/samples/languages/" + translation);
      kovpack::Bytes block = kovpack::MakeTranslationBlock(file, [](const std::string&) {});
      options.prefix.insert(options.prefix.end(), block.begin(), block.end());
    }
    test_installer::WriteFile(installer,
                              test_installer::MakeArchive({{"hello.txt", "Hello from Zendor\n"}}, options, damage));
    return installer.string();
  }

  // Runs the module in the test's folder with `arguments` and `input` on its
  // standard input; returns its exit code and keeps its output in output_.
  int Run(const std::string& arguments, const std::string& input, const std::string& program = "") {
    std::ofstream(folder_ / "input") << input;
    std::string command = "cd '" + folder_.string() + "' && '" + (program.empty() ? module_ : program) + "' " +
                          arguments + " <input >output 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(folder_ / "output");
    output_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string module_;
  TempFolder temp_;
  fs::path folder_ = temp_.path();
  std::string output_;
};

TEST_F(ModuleProcess, EndOfInputAtTheStartPromptCancels) {
  EXPECT_EQ(Run("", ""), 255);
  EXPECT_NE(output_.find("Destination folder: " + folder_.string()), std::string::npos) << output_;
}

TEST_F(ModuleProcess, AnsweringTheStartPrompt) {
  if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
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
  std::string installer = MakeInstaller();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ / "dest");
    EXPECT_EQ(Run("-d" + (folder_ / "dest").string(), c.input, installer), c.exitCode) << output_;
    EXPECT_EQ(fs::exists(folder_ / "dest" / "hello.txt"), c.installed);
  }
  EXPECT_TRUE(fs::exists(folder_ / "typed" / "folder" / "hello.txt"));
}

TEST_F(ModuleProcess, SilentRunAsksNothingAndCreatesTheDestination) {
  if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
  fs::path destination = folder_ / "with space" / "dest";
  EXPECT_EQ(Run("-s1 \"-d" + destination.string() + "\"", "", MakeInstaller()), 0) << output_;
  EXPECT_TRUE(fs::is_directory(destination));
  EXPECT_EQ(output_.find("Destination folder"), std::string::npos) << output_;
}

TEST_F(ModuleProcess, SilentRunWithoutAnArchiveEndsWithWarning) {
  EXPECT_EQ(Run("-s1 -d" + (folder_ / "dest").string(), ""), 1) << output_;
}

TEST_F(ModuleProcess, DamagedHeaderIsLoggedAndSummarized) {
  if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
  // The run ends with errors: the summary is shown and the prompt offers
  // Close; the end of input then closes.
  EXPECT_EQ(Run("-s1 -d" + (folder_ / "dest").string(), "", MakeInstaller(Damage::FileHeaderCrc)), 1);
  EXPECT_NE(output_.find("The file \"hello.txt\" header is corrupt"), std::string::npos) << output_;
  EXPECT_NE(output_.find("Error: Errors encountered while performing the operation"), std::string::npos) << output_;
  EXPECT_NE(output_.find("[Enter] Close  [q] Cancel"), std::string::npos) << output_;
}

// A translated installer speaks its translation on the terminal: the prompt's
// words (the start dialog's texts), the default start text and the log's
// messages (the string table's), the error summary and Close.
TEST_F(ModuleProcess, TranslatedInstallerSpeaksItsLanguage) {
  if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
  EXPECT_EQ(Run("-d" + (folder_ / "dest").string(), "\n", MakeInstaller(Damage::None, "german.txt")), 0) << output_;
  for (const char* expected : {"Zendor selbstentpackendes Archiv\n", "Drücken Sie Enter, um",
                               "Zielordner: ", "[Enter] Installieren  [q] Abbrechen  [...] Zielordner: ",
                               "Entpacke hello.txt"})
    EXPECT_NE(output_.find(expected), std::string::npos) << expected << "\n" << output_;
  EXPECT_EQ(output_.find("Extracting"), std::string::npos) << output_;
  EXPECT_TRUE(fs::exists(folder_ / "dest" / "hello.txt"));

  EXPECT_EQ(Run("-s1 -d" + (folder_ / "dest2").string(), "", MakeInstaller(Damage::FileHeaderCrc, "german.txt")), 1);
  for (const char* expected : {"Der Kopf der Datei \"hello.txt\" ist beschädigt",
                               "Fehler: Bei der Ausführung sind Fehler aufgetreten\nEinzelheiten stehen im Informationsfenster",
                               "[Enter] Schließen  [q] Abbrechen"})
    EXPECT_NE(output_.find(expected), std::string::npos) << expected << "\n" << output_;
}

// Ctrl+C at the start prompt is the Cancel button: the run ends with 255, not
// with the signal's default death.
TEST_F(ModuleProcess, InterruptAtTheStartPromptCancels) {
  int input[2], output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    close(input[1]);
    close(output[0]);
    execl(module_.c_str(), module_.c_str(), ("-d" + (folder_ / "dest").string()).c_str(), nullptr);
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  // Wait until the prompt is shown; the input stays open, so the module waits.
  std::string shown;
  char buffer[256];
  while (shown.find("[q] Cancel") == std::string::npos) {
    ssize_t n = read(output[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0) << shown;
    shown.append(buffer, size_t(n));
  }
  kill(child, SIGINT);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 1000 && ended == 0; i++) {  // at most 10 s
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(10000);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the module went on waiting after Ctrl+C";
  }
  close(input[1]);
  close(output[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_FALSE(fs::exists(folder_ / "dest"));
}

}  // namespace
