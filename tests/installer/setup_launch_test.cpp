// Setup and pre-setup programs: how a command splits into the program and its
// parameters (both conventions), and real starts of probe programs in the
// Linux build: arguments by the Windows quoting rules, -SP, the ".exe" rule of
// pre-setup programs, "#!" scripts, documents through the desktop's opener,
// the current folder and the variables the programs see.
#include "installer/setup_launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helpers/environment_guard.h"
#include "helpers/probe_program.h"
#include "helpers/temp_folder.h"
#include "installer/install_state.h"

namespace fs = std::filesystem;

namespace {

TEST(SetupCommandSplit, ProgramAndParameters) {
  struct Case {
    const char* what;
    std::string command;
    bool slashEndsProgram;
    std::string program, parameters, written;  // parameters "(none)" when there are none
  };
  const Case cases[] = {
      {"a quoted path with spaces", "\"C:\\My App\\setup.exe\"  /s", true, "C:\\My App\\setup.exe", "  /s",
       "\"C:\\My App\\setup.exe"},
      {"an unquoted path is cut at its first space", "C:\\My App\\setup.exe /s", true, "C:\\My",
       "App\\setup.exe /s", "C:\\My"},
      {"a slash right after the name starts the parameters", "setup.exe/s /v", true, "setup.exe", "/s /v",
       "setup.exe"},
      {"no parameters", "setup.exe", true, "setup.exe", "(none)", "setup.exe"},
      {"no closing quote", "\"My setup.exe /s", true, "My setup.exe /s", "(none)", "\"My setup.exe /s"},
      {"a slash right after the closing quote", "\"a b\"/x", true, "a b", "/x", "\"a b"},
      {"a quote inside the name", "C:\\\"My App\"\\x.exe", true, "C:\\\"My App", "\\x.exe", "C:\\\"My App"},
      {"an empty command", "", true, "", "(none)", ""},
      // In the Linux build a slash separates folders.
      {"Linux: a slash belongs to the path", "/usr/bin/env A=1 run.sh", false, "/usr/bin/env", "A=1 run.sh",
       "/usr/bin/env"},
      {"the Windows rule would cut that path", "/usr/bin/env A=1", true, "/usr", "/bin/env A=1", "/usr"},
      {"Linux: a quoted path", "\"/opt/my app/run\" -x", false, "/opt/my app/run", " -x", "\"/opt/my app/run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> text(c.command.begin(), c.command.end());
    text.push_back(0);
    SetupCommandParts parts;
    ASSERT_TRUE(SplitSetupCommand(text.data(), c.slashEndsProgram, &parts));
    EXPECT_EQ(parts.program, c.program);
    EXPECT_EQ(parts.parameters ? std::string(parts.parameters) : "(none)", c.parameters);
    EXPECT_EQ(parts.written, c.written);
  }
}

TEST(SetupCommandSplit, CommandsOf1014CharactersAreNotRun) {
  SetupCommandParts parts;
  std::string longest(1013, 'a'), tooLong(1014, 'a');
  EXPECT_TRUE(SplitSetupCommand(longest.data(), true, &parts));
  EXPECT_FALSE(SplitSetupCommand(tooLong.data(), true, &parts));
}

// Each test runs in its own folder (the destination), with the probe's log
// there and the variables a module sets at start-up.
class RunSetupCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetInstallState(); }
  void TearDown() override { ResetInstallState(); }
  // Runs the command as the script would hand it over.
  void Run(std::string command, bool isPresetup) {
    std::vector<char> text(command.begin(), command.end());
    text.push_back(0);
    RunSetupCommand(text.data(), isPresetup);
  }
  std::vector<ProbeRun> Runs() { return ReadProbeLog(log_); }

  TempFolder temp_;
  CurrentFolderGuard current_{temp_.path()};
  fs::path log_ = temp_ / "probe.log";
  EnvironmentGuard logName_{"ZENDOR_PROBE_LOG", log_.c_str()};
  EnvironmentGuard sfxcmd_{"sfxcmd", "/opt/setup -s2 \"-d/tmp/a b\""};
  EnvironmentGuard sfxname_{"sfxname", "/opt/setup"};
};

TEST_F(RunSetupCommandTest, ArgumentsByTheWindowsQuotingRules) {
  fs::create_directory(temp_ / "my app");
  WriteProbe(temp_ / "my app" / "probe.sh", false);  // runs through its "#!" line
  Run(R"("my app/probe.sh" first "second arg" back\\slash \"quote\" a\\\"b "" end)", true);
  std::vector<ProbeRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u) << "a pre-setup program has ended when RunSetupCommand returns";
  EXPECT_EQ(runs[0].program, (temp_ / "my app" / "probe.sh").string()) << "started by its full path";
  EXPECT_EQ(runs[0].arguments,
            (std::vector<std::string>{"first", "second arg", "back\\\\slash", "\"quote\"", "a\\\"b", "", "end"}));
  EXPECT_EQ(runs[0].folder, temp_.path().string());
  EXPECT_EQ(runs[0].sfxcmd, "/opt/setup -s2 \"-d/tmp/a b\"");
  EXPECT_EQ(runs[0].sfxname, "/opt/setup");
}

TEST_F(RunSetupCommandTest, SetupParametersReplaceTheCommandsOwn) {
  WriteProbe(temp_ / "probe", true);
  std::strcpy(GetInstallState().setupParameters, "-x \"y z\"");
  Run("probe first second", true);
  std::vector<ProbeRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"-x", "y z"}));
}

TEST_F(RunSetupCommandTest, APreSetupProgramRunsOnlyWhenItExists) {
  WriteProbe(temp_ / "prepare.exe", true);
  Run("missing-program one", true);
  EXPECT_TRUE(Runs().empty()) << "a pre-setup program that does not exist is skipped";
  Run("prepare two", true);
  std::vector<ProbeRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u) << "the name with .exe exists";
  EXPECT_EQ(runs[0].arguments, std::vector<std::string>{"two"});
}

TEST_F(RunSetupCommandTest, ASetupCommandIsStartedAndNotWaitedFor) {
  WriteProbe(temp_ / "probe.sh", true);
  // An unquoted program ends at its first space: the slashes of a Linux path
  // stay in it.
  Run("/usr/bin/env ZENDOR_FROM_ENV=1 " + (temp_ / "probe.sh").string() + " done", false);
  std::vector<ProbeRun> runs = WaitForProbeRuns(log_, 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].arguments, std::vector<std::string>{"done"});
  Run("zendor-no-such-program-anywhere x", false);  // nothing to start: skipped quietly
}

TEST_F(RunSetupCommandTest, ADocumentGoesToTheDesktopsOpener) {
  fs::create_directory(temp_ / "bin");
  WriteProbe(temp_ / "bin" / "xdg-open", true);
  EnvironmentGuard path("PATH", ((temp_ / "bin").string() + ":/usr/bin:/bin").c_str());
  std::ofstream(temp_ / "read me.txt") << "text";
  Run("\"read me.txt\" ignored parameters", true);
  std::vector<ProbeRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, (temp_ / "bin" / "xdg-open").string());
  EXPECT_EQ(runs[0].arguments, std::vector<std::string>{(temp_ / "read me.txt").string()})
      << "the opener gets the file alone";
}

}  // namespace
