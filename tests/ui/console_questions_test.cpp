// The terminal front end's questions, with the Linux module run as a process
// through a pseudo-terminal (as a user at a terminal would answer them), and
// the same installers with the standard input closed, where nobody can answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"

namespace fs = std::filesystem;

namespace {

// One exchange: wait until the output shows `prompt`, then type `reply` and Enter.
struct Step {
  std::string prompt;
  std::string reply;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ConsoleQuestions : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = std::string(ZENDOR_BUILD_DIR) + "/zendor-sfx";
    kovpack_ = std::string(ZENDOR_BUILD_DIR) + "/kovpack";
    if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
    fs::create_directories(source_);
    WriteText(source_ / "a.txt", "new a\n");
    WriteText(source_ / "b.txt", "new b\n");
    WriteText(source_ / "c.txt", "new c\n");
  }

  // An installer of the source folder, with `script` as its comment.
  fs::path MakeInstaller(const std::string& script, const std::string& options = "") {
    fs::path installer = folder_ / "setup";
    WriteText(folder_ / "script.txt", script);
    std::string output;
    int code = test_installer::RunProgram(kovpack_,
                                          "create --quiet '" + installer.string() + "' --sfx '" + module_ +
                                              "' --script '" + (folder_ / "script.txt").string() + "' " + options +
                                              " '" + source_.string() + "'",
                                          &output);
    EXPECT_EQ(code, 0) << output;
    return installer;
  }

  // Runs the installer on a pseudo-terminal, answering each step's prompt in
  // turn; returns the exit code (-1 when a prompt did not come or the run did
  // not end) with everything it wrote in output_.
  int RunOnTerminal(const fs::path& installer, const std::string& arguments, const std::vector<Step>& steps) {
    output_.clear();
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
      if (chdir(folder_.c_str()) != 0) _exit(127);
      std::string command = "exec '" + installer.string() + "' " + arguments;
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    size_t searchFrom = 0;
    for (const Step& step : steps) {
      size_t at = WaitFor(terminal, step.prompt, searchFrom);
      if (at == std::string::npos) {
        ADD_FAILURE() << "no prompt \"" << step.prompt << "\" in:\n" << output_;
        kill(child, SIGKILL);
        break;
      }
      searchFrom = at + step.prompt.size();
      std::string line = step.reply + "\n";
      if (write(terminal, line.data(), line.size()) != ssize_t(line.size())) ADD_FAILURE() << "write";
    }
    WaitFor(terminal, "\x01never\x01", searchFrom);  // everything up to the end
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The same with the standard input closed (no terminal, end of input at once).
  int RunWithoutInput(const fs::path& installer, const std::string& arguments) {
    std::string command = "cd '" + folder_.string() + "' && '" + installer.string() + "' " + arguments +
                          " <&- >output 2>&1";
    int status = std::system(command.c_str());
    output_ = ReadText(folder_ / "output");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Reads the terminal until `text` shows after `from` (its position), the
  // program ends or 20 seconds pass (npos).
  size_t WaitFor(int terminal, const std::string& text, size_t from) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      size_t at = output_.find(text, from);
      if (at != std::string::npos) return at;
      if (std::chrono::steady_clock::now() > deadline) return std::string::npos;
      pollfd wait = {terminal, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n <= 0) return std::string::npos;  // the program has ended
      output_.append(buffer, size_t(n));
    }
  }

  std::string Destination() const { return "'-d" + destination_.string() + "'"; }

  // The destination already holds a.txt, b.txt and c.txt, c.txt read-only.
  void PrepareExistingFiles() {
    fs::remove_all(destination_);
    fs::create_directories(destination_);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteText(destination_ / name, std::string("old ") + name);
    fs::permissions(destination_ / "c.txt", fs::perms::owner_write, fs::perm_options::remove);
  }
  std::string Installed(const std::string& name) { return ReadText(destination_ / name); }

  TempFolder temp_;
  fs::path folder_ = temp_.path();
  fs::path source_ = folder_ / "source";
  fs::path destination_ = folder_ / "dest";
  std::string module_, kovpack_, output_;
};

const char kStart[] = "[q] Cancel  [...] Destination folder: ";
const char kOverwrite[] = "[c]ancel: ";

TEST_F(ConsoleQuestions, LicenseAcceptedPageByPageOrDeclined) {
  std::string license = "License=Terms of use\n{\n<p>Read <b>this</b>.</p>\n";
  for (int i = 1; i <= 30; i++) license += "Clause " + std::to_string(i) + "<br>\n";
  fs::path installer = MakeInstaller(license + "}\n");

  fs::remove_all(destination_);
  EXPECT_EQ(RunOnTerminal(installer, Destination(),
                          {{"Press Enter for more", ""}, {"Accept the license?", "a"}, {kStart, ""}}),
            0)
      << output_;
  EXPECT_NE(output_.find("Terms of use"), std::string::npos);
  EXPECT_NE(output_.find("Read this."), std::string::npos) << "the HTML shown as plain text";
  EXPECT_NE(output_.find("Clause 30"), std::string::npos);
  EXPECT_EQ(Installed("a.txt"), "new a\n");

  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case declines[] = {
      {"d at the end", {{"Press Enter for more", ""}, {"Accept the license?", "d"}}},
      {"d on the first page", {{"Press Enter for more", "d"}}},
  };
  for (const Case& c : declines) {
    SCOPED_TRACE(c.what);
    fs::remove_all(destination_);
    EXPECT_EQ(RunOnTerminal(installer, Destination(), c.steps), 255) << output_;
    EXPECT_FALSE(fs::exists(destination_ / "a.txt"));
  }
  // "a" on the first page accepts at once.
  fs::remove_all(destination_);
  EXPECT_EQ(RunOnTerminal(installer, Destination(), {{"Press Enter for more", "a"}, {kStart, ""}}), 0) << output_;

  // Without a terminal the license is declined, unless silent mode 1 skips it.
  fs::remove_all(destination_);
  EXPECT_EQ(RunWithoutInput(installer, Destination() + " -s2"), 255) << output_;
  EXPECT_FALSE(fs::exists(destination_ / "a.txt"));
  EXPECT_EQ(RunWithoutInput(installer, Destination() + " -s1"), 0) << output_;
  EXPECT_EQ(Installed("a.txt"), "new a\n");
}

TEST_F(ConsoleQuestions, EachOverwriteAnswer) {
  fs::path installer = MakeInstaller("Title=Answers\n");
  struct Case {
    const char* what;
    std::vector<Step> steps;  // after the start prompt
    int exitCode;
    std::vector<std::pair<std::string, std::string>> files;  // name, content afterwards
  };
  const Case cases[] = {
      {"yes, no, yes to a read-only file",
       {{kOverwrite, "y"}, {kOverwrite, "n"}, {kOverwrite, "y"}},
       0,
       {{"a.txt", "new a\n"}, {"b.txt", "old b.txt"}, {"c.txt", "new c\n"}}},
      {"yes to all asks once",
       {{kOverwrite, "a"}},
       0,
       {{"a.txt", "new a\n"}, {"b.txt", "new b\n"}, {"c.txt", "new c\n"}}},
      // Nothing extracted at all: the run's warning, exit code 1.
      {"no to all asks once",
       {{kOverwrite, "s"}},
       1,
       {{"a.txt", "old a.txt"}, {"b.txt", "old b.txt"}, {"c.txt", "old c.txt"}}},
      {"rename, rename cancelled, an unknown key, then no",
       {{kOverwrite, "r"}, {"to (79", "renamed.txt"}, {kOverwrite, "r"}, {"to (79", ""}, {kOverwrite, "x"},
        {kOverwrite, "n"}, {kOverwrite, "n"}},
       0,
       {{"a.txt", "old a.txt"}, {"renamed.txt", "new a\n"}, {"b.txt", "old b.txt"}, {"c.txt", "old c.txt"}}},
      {"cancel", {{kOverwrite, "y"}, {kOverwrite, "c"}}, 255, {{"a.txt", "new a\n"}, {"b.txt", "old b.txt"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareExistingFiles();
    std::vector<Step> steps = {{kStart, ""}};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    EXPECT_EQ(RunOnTerminal(installer, Destination(), steps), c.exitCode) << output_;
    for (const auto& [name, content] : c.files) EXPECT_EQ(Installed(name), content) << name;
    size_t questions = 0;
    for (size_t at = output_.find(kOverwrite); at != std::string::npos; at = output_.find(kOverwrite, at + 1))
      questions++;
    size_t asked = 0;
    for (const Step& step : c.steps) asked += step.prompt == kOverwrite;
    EXPECT_EQ(questions, asked);
    if (c.exitCode == 255) {  // no partial or temporary file left behind
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(destination_)) names.push_back(entry.path().filename());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
  }
  // What the question shows: the name, both sizes and dates.
  EXPECT_NE(output_.find("The following file already exists\r\n  a.txt\r\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("  9 bytes, modified on "), std::string::npos) << output_;
  EXPECT_NE(output_.find("  6 bytes, modified on "), std::string::npos) << output_;

  // Without a terminal nobody is asked: the existing files stay, and the log
  // says so (nothing extracted: exit code 1).
  PrepareExistingFiles();
  EXPECT_EQ(RunWithoutInput(installer, Destination() + " -s2"), 1) << output_;
  EXPECT_EQ(Installed("a.txt"), "old a.txt");
  EXPECT_NE(output_.find("Skipping a.txt"), std::string::npos) << output_;
  // The script's Overwrite decides without a question, with or without a terminal.
  fs::path replacing = MakeInstaller("Overwrite=1\n");
  PrepareExistingFiles();
  EXPECT_EQ(RunWithoutInput(replacing, Destination() + " -s1"), 0) << output_;
  EXPECT_EQ(Installed("c.txt"), "new c\n");
  PrepareExistingFiles();
  EXPECT_EQ(RunOnTerminal(replacing, Destination(), {{kStart, ""}}), 0) << output_;
  EXPECT_EQ(output_.find(kOverwrite), std::string::npos);
  EXPECT_EQ(Installed("b.txt"), "new b\n");
}

TEST_F(ConsoleQuestions, NextVolumeByATypedPath) {
  std::string random(150000, 0);
  for (size_t i = 0; i < random.size(); i++) random[i] = char((i * 2654435761u) >> 13);
  WriteText(source_ / "big.bin", random);
  size_t moduleSize = fs::file_size(module_);
  fs::path installer = MakeInstaller("", "--method stored --volume-size " + std::to_string(moduleSize + 60000));
  fs::path first = folder_ / "setup.part1", second = folder_ / "setup.part2";
  ASSERT_TRUE(fs::exists(second));
  fs::create_directories(folder_ / "moved");
  fs::path moved = folder_ / "moved" / "setup.part2";
  fs::rename(second, moved);

  // A wrong path first: asked again; then the right one.
  fs::remove_all(destination_);
  EXPECT_EQ(RunOnTerminal(first, Destination(),
                          {{kStart, ""}, {"to break extraction: ", "nowhere/setup.part2"},
                           {"to break extraction: ", moved.string()}}),
            0)
      << output_;
  EXPECT_NE(output_.find("You need to have the following volume to continue extraction:\r\n  "), std::string::npos);
  EXPECT_EQ(ReadText(destination_ / "big.bin"), random);
  EXPECT_NE(output_.find("100%"), std::string::npos) << "the bar ends full";

  // q breaks the extraction: the split file fails its check.
  fs::remove_all(destination_);
  EXPECT_EQ(RunOnTerminal(first, Destination(), {{kStart, ""}, {"to break extraction: ", "q"}, {"Close", ""}}), 3)
      << output_;
  EXPECT_NE(output_.find("The required volume is absent"), std::string::npos) << output_;
  EXPECT_FALSE(fs::exists(destination_ / "big.bin"));

  // Without a terminal: the volume is absent, and the end of input at the
  // closing prompt closes with the run's own exit code.
  fs::remove_all(destination_);
  EXPECT_EQ(RunWithoutInput(first, Destination() + " -s1"), 3) << output_;
  EXPECT_NE(output_.find("The required volume is absent"), std::string::npos) << output_;
}

TEST_F(ConsoleQuestions, TheTerminalsOwnGuidanceNamesWithSlashesAndAFullBar) {
  fs::create_directories(source_ / "notes");
  WriteText(source_ / "notes" / "first.txt", "first\n");
  fs::path installer = MakeInstaller("");
  fs::remove_all(destination_);
  EXPECT_EQ(RunOnTerminal(installer, Destination(), {{kStart, ""}}), 0) << output_;
  EXPECT_NE(output_.find("Press Enter to install into the destination folder"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("Browse"), std::string::npos) << "no buttons the terminal does not have";
  EXPECT_NE(output_.find("Extracting notes/first.txt"), std::string::npos) << output_;
  EXPECT_NE(output_.find("] 100%"), std::string::npos) << output_;

  // A script's Text is shown as written.
  fs::path texted = MakeInstaller("Text=Use the <b>Browse</b> button\n");
  fs::remove_all(destination_);
  EXPECT_EQ(RunOnTerminal(texted, Destination(), {{kStart, ""}}), 0) << output_;
  EXPECT_NE(output_.find("Use the Browse button"), std::string::npos) << output_;
}

}  // namespace
