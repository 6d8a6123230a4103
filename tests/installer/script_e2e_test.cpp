// Installers made by `kovpack create --script`, run as processes of the Linux
// module: what the script's commands change in a whole run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "helpers/environment_guard.h"
#include "helpers/probe_program.h"
#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScriptedInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
    fs::create_directories(folder_ / "payload/docs");
    std::ofstream(folder_ / "payload/readme.txt") << "new readme";
    std::ofstream(folder_ / "payload/docs/guide.txt") << "new guide";
  }

  // An installer of the payload folder with `script` as its comment.
  fs::path MakeInstaller(const std::string& script, const std::string& options = "") {
    std::ofstream(folder_ / "script.txt", std::ios::binary) << script;
    fs::path installer = folder_ / "setup";
    std::string arguments = "create --quiet " + options + " '" + installer.string() + "' --sfx '" + kBuild +
                            "/zendor-sfx' --script '" + (folder_ / "script.txt").string() + "' '" +
                            (folder_ / "payload").string() + "'";
    std::string output;
    EXPECT_EQ(test_installer::RunProgram(kBuild + "/kovpack", arguments, &output), 0) << output;
    return installer;
  }

  // Runs the installer with `arguments` and `input`; its exit code, with the
  // output in output_.
  int Run(const fs::path& installer, const std::string& arguments, const std::string& input = "") {
    return test_installer::RunProgram(installer, arguments, &output_, input);
  }
  std::string Destination() { return "\"-d" + (folder_ / "dest").string() + "\""; }

  const std::string kBuild = ZENDOR_BUILD_DIR;
  TempFolder folder_;
  TempFolder config_;
  EnvironmentGuard configHome_{"XDG_CONFIG_HOME", config_.path().c_str()};
  std::string output_;
};

TEST_F(ScriptedInstall, TitleAndTextReplaceTheDefaults) {
  fs::path installer = MakeInstaller("Title=Sample Title\r\nText=<b>Line one</b><br>Line two\r\n");
  EXPECT_EQ(Run(installer, Destination(), "\n"), 0) << output_;
  EXPECT_EQ(output_.rfind("Sample Title\n\nLine one\nLine two\n", 0), 0u) << output_;
  EXPECT_EQ(output_.find("Zendor self-extracting archive"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("Install button"), std::string::npos) << "the default text is replaced: " << output_;
  EXPECT_EQ(ReadText(folder_ / "dest/readme.txt"), "new readme");
}

TEST_F(ScriptedInstall, ValuesSeeTheEnvironmentAndTheModuleVariables) {
  EnvironmentGuard text("ZENDOR_E2E_TEXT", "from the environment");
  fs::path installer = MakeInstaller("Title=%sfxname%\nText=%ZENDOR_E2E_TEXT% (%sfxcmd%)\n");
  EXPECT_EQ(Run(installer, Destination(), "\n"), 0) << output_;
  // The Linux module writes its arguments as a Windows parent would: quoted
  // only when they hold spaces.
  std::string commandLine = installer.string() + " -d" + (folder_ / "dest").string();
  EXPECT_EQ(output_.rfind(installer.string() + "\n\nfrom the environment (" + commandLine + ")\n", 0), 0u)
      << output_;
}

TEST_F(ScriptedInstall, SilentFromTheScript) {
  struct Case {
    const char* script;
    const char* arguments;  // besides the destination
    bool prompted;
  };
  const Case cases[] = {
      {"Silent=1\nText=Never shown", "", false},
      {"Silent\nText=Never shown", "", false},   // 2: starts by itself
      {"Silent=0\nText=Shown", "-s2", true},     // the script turns -s2 off
      {"Silent=0\nText=Never shown", "-s", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fs::remove_all(folder_ / "dest");
    fs::path installer = MakeInstaller(c.script);
    // With nothing to read, a prompt would cancel the run.
    int exitCode = Run(installer, std::string(c.arguments) + " " + Destination());
    EXPECT_EQ(exitCode, c.prompted ? 255 : 0) << output_;
    EXPECT_EQ(output_.find("Destination folder") != std::string::npos, c.prompted) << output_;
    EXPECT_EQ(output_.find("Never shown"), std::string::npos) << output_;
    EXPECT_EQ(fs::exists(folder_ / "dest/readme.txt"), !c.prompted);
  }
}

TEST_F(ScriptedInstall, OverwriteAgainstExistingFiles) {
  struct Case {
    const char* script;
    bool replaced;
    bool logged;  // "Skipping" for each kept file
  };
  const Case cases[] = {
      {"Overwrite=1", true, false},
      {"Overwrite", true, false},
      {"Overwrite=2", false, false},
      // The question is not built yet: the file is kept, and the log says so.
      {"Overwrite=0", false, true},
      {"Title=no Overwrite command", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fs::remove_all(folder_ / "dest");
    fs::create_directories(folder_ / "dest/docs");
    std::ofstream(folder_ / "dest/readme.txt") << "old readme";
    std::ofstream(folder_ / "dest/docs/guide.txt") << "old guide";
    chmod((folder_ / "dest/docs/guide.txt").c_str(), 0444);
    EXPECT_EQ(Run(MakeInstaller(c.script), "-s1 " + Destination()), 0) << output_;
    EXPECT_EQ(ReadText(folder_ / "dest/readme.txt"), c.replaced ? "new readme" : "old readme");
    EXPECT_EQ(ReadText(folder_ / "dest/docs/guide.txt"), c.replaced ? "new guide" : "old guide")
        << "read-only files too";
    EXPECT_EQ(output_.find("Skipping readme.txt") != std::string::npos, c.logged) << output_;
    EXPECT_EQ(output_.find("Skipping docs") != std::string::npos, c.logged) << output_;
  }
}

TEST_F(ScriptedInstall, PathBelowTheProgramFilesFolderAndRemembered) {
  EnvironmentGuard programFiles("ZENDOR_PROGRAM_FILES", (folder_ / "programs").c_str());
  fs::path installer = MakeInstaller("Path=My App\nSavePath\n");
  // First run: the field offers the program-files folder; the user types another.
  std::string typed = (folder_ / "chosen").string();
  EXPECT_EQ(Run(installer, "", typed + "\n\n"), 0) << output_;
  EXPECT_NE(output_.find("Destination folder: " + (folder_ / "programs/My App").string()), std::string::npos)
      << output_;
  EXPECT_TRUE(fs::exists(folder_ / "chosen/readme.txt"));
  fs::path saved = config_.path() / "zendor-sfx/saved-paths";
  std::string valueName = (folder_ / "programs/My App").string();
  for (char& c : valueName)
    if (c == '/') c = '%';
  EXPECT_EQ(ReadText(saved), valueName + "=" + typed + "\n");

  // Second run: the remembered folder is the destination; the script's is offered.
  fs::remove_all(folder_ / "chosen");
  EXPECT_EQ(Run(installer, "", "\n"), 0) << output_;
  EXPECT_NE(output_.find("Destination folder: " + typed + "\n"), std::string::npos) << output_;
  // The script's folder is the other choice, below the remembered one.
  EXPECT_NE(output_.find("\n" + std::string(20, ' ') + (folder_ / "programs/My App").string() + "\n"),
            std::string::npos)
      << output_;
  EXPECT_TRUE(fs::exists(folder_ / "chosen/readme.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "programs"));

  // With -d the Path command is ignored and nothing is remembered.
  EXPECT_EQ(Run(installer, "-s1 " + Destination()), 0) << output_;
  EXPECT_TRUE(fs::exists(folder_ / "dest/readme.txt"));
  EXPECT_EQ(ReadText(saved), valueName + "=" + typed + "\n");
}

TEST_F(ScriptedInstall, PathAloneInstallsIntoTheProgramFilesFolder) {
  EnvironmentGuard programFiles("ZENDOR_PROGRAM_FILES", (folder_ / "programs").c_str());
  EXPECT_EQ(Run(MakeInstaller("Silent=1\nPath=\"Vendor App\"\n"), ""), 0) << output_;
  EXPECT_EQ(ReadText(folder_ / "programs/Vendor App/readme.txt"), "new readme");
  EXPECT_FALSE(fs::exists(config_.path() / "zendor-sfx")) << "nothing remembered without SavePath";
}

TEST_F(ScriptedInstall, DeleteBeforeExtraction) {
  TempFolder outside;
  std::ofstream(outside / "precious.txt") << "keep me";
  fs::create_directories(folder_ / "dest/old/sub");
  std::ofstream(folder_ / "dest/a.log") << "log";
  std::ofstream(folder_ / "dest/b.log") << "log";
  std::ofstream(folder_ / "dest/keep.txt") << "keep";
  std::ofstream(folder_ / "dest/old/sub/file.txt") << "old";
  std::ofstream(folder_ / "dest/ro.txt") << "read-only";
  chmod((folder_ / "dest/ro.txt").c_str(), 0444);
  fs::create_directories(folder_ / "dest/holder");
  fs::create_directory_symlink(outside.path(), folder_ / "dest/holder/outside");
  // The deletions run before extraction: docs is deleted, then installed again.
  fs::create_directories(folder_ / "dest/docs");
  std::ofstream(folder_ / "dest/docs/stale.txt") << "stale";
  fs::path installer = MakeInstaller("Delete=*.log\nDelete=old\nDelete=ro.txt\nDelete=holder\nDelete=docs\n");
  EXPECT_EQ(Run(installer, "-s1 " + Destination()), 0) << output_;
  std::vector<std::pair<std::string, std::string>> expected = {
      {"docs/", ""}, {"docs/guide.txt", "new guide"}, {"keep.txt", "keep"}, {"readme.txt", "new readme"}};
  EXPECT_EQ(test_installer::ReadTree(folder_ / "dest"), expected);
  EXPECT_EQ(ReadText(outside / "precious.txt"), "keep me") << "the link's target survives";
}

TEST_F(ScriptedInstall, ACommentUnderEncryptedHeaders) {
  fs::path installer = MakeInstaller("Title=Locked Title\nText=Behind a password", "--password secret --encrypt-headers");
  EXPECT_EQ(Run(installer, "-psecret " + Destination(), "\n"), 0) << output_;
  EXPECT_EQ(output_.rfind("Locked Title\n\nBehind a password\n", 0), 0u) << output_;
  EXPECT_EQ(ReadText(folder_ / "dest/readme.txt"), "new readme");
}

TEST_F(ScriptedInstall, LicenseAndTempModeQuestionsWithoutATerminal) {
  TempFolder temp;
  EnvironmentGuard tmpdir("TMPDIR", temp.path().c_str());
  struct Case {
    const char* script;
    const char* arguments;
    int exitCode;
    bool installed;  // into the destination
  };
  const Case cases[] = {
      // Without a terminal the license is not accepted, and No answers the
      // TempMode question: both end the run before anything is extracted.
      {"License=Terms\n{\nYou agree.\n}\n", "", 255, false},
      {"TempMode=Unpack and run?@Setup\n", "", 255, false},
      // Silent mode 1 skips the license; -s asks no TempMode question (and the
      // files go to the temporary folder, which is gone at the end).
      {"License=Terms\n{\nYou agree.\n}\n", "-s1", 0, true},
      {"TempMode=Unpack and run?@Setup\n", "-s", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + c.arguments);
    fs::remove_all(folder_ / "dest");
    EXPECT_EQ(Run(MakeInstaller(c.script), std::string(c.arguments) + " " + Destination()), c.exitCode) << output_;
    EXPECT_EQ(fs::exists(folder_ / "dest/readme.txt"), c.installed);
    EXPECT_TRUE(fs::is_empty(temp.path())) << "no temporary folder is left behind";
  }
}

// The folder names in `folder`, each followed by a space.
std::string Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += name + " ";
  return listing;
}

TEST_F(ScriptedInstall, TempModeRunsTheSetupProgramInItsOwnFolderAndRemovesIt) {
  WriteProbe(folder_ / "payload/run.sh", false);  // extracted without execute bits: runs through "#!"
  TempFolder temp, elsewhere;
  EnvironmentGuard tmpdir("TMPDIR", temp.path().c_str());
  EnvironmentGuard log("ZENDOR_PROBE_LOG", (folder_ / "probe.log").c_str());
  fs::path installer = MakeInstaller("TempMode\r\nSetup=run.sh first \"second arg\"\r\n");
  struct Case {
    const char* what;
    std::string folder;  // where the setup program ran
    std::string left;    // what the temporary folder holds afterwards
  };
  const Case cases[] = {
      {"the first number", "KovSFX0", ""},
      // An existing name, whatever it is, moves the run on and stays as it was.
      {"a folder of the name exists", "KovSFX1", "KovSFX0 "},
      {"a link of the next name exists", "KovSFX2", "KovSFX0 KovSFX1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folder == "KovSFX1") std::ofstream(fs::path(temp.path()) / "KovSFX0") << "a file of the user's";
    if (c.folder == "KovSFX2") fs::create_directory_symlink(elsewhere.path(), temp.path() / "KovSFX1");
    fs::remove(folder_ / "probe.log");
    EXPECT_EQ(Run(installer, "-s1"), 0) << output_;
    std::vector<ProbeRun> runs = ReadProbeLog(folder_ / "probe.log");
    ASSERT_EQ(runs.size(), 1u) << "the setup program was waited for";
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"first", "second arg"}));
    EXPECT_EQ(runs[0].folder, (temp.path() / c.folder).string());
    EXPECT_EQ(runs[0].files, "docs readme.txt run.sh ");
    EXPECT_EQ(Listing(temp.path()), c.left);
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing was made through the link";
}

TEST_F(ScriptedInstall, ShortcutsBecomeDesktopEntries) {
  TempFolder home;
  EnvironmentGuard homeGuard("HOME", home.path().c_str());
  EnvironmentGuard dataHome("XDG_DATA_HOME", nullptr);
  fs::path installer = MakeInstaller(
      "Shortcut=P, docs/guide.txt --mode=a$b 100%, Zendor Docs, Read the guide, Guide, readme.txt\r\n"
      "Shortcut=T, readme.txt, , , Readme.LNK\r\n"
      "Shortcut=D, docs/guide.txt, , Desktop guide\r\n");
  EXPECT_EQ(Run(installer, "-s1 " + Destination()), 0) << output_;
  fs::path dest = folder_ / "dest";
  fs::path program = home.path() / ".local/share/applications/Zendor Docs/Guide.desktop";
  EXPECT_EQ(ReadText(program),
            "[Desktop Entry]\nType=Application\nName=Guide\nComment=Read the guide\nExec=" +
                (dest / "docs/guide.txt").string() + " \"--mode=a\\\\$b\" 100%%\nPath=" + (dest / "docs").string() +
                "\nIcon=" + (dest / "readme.txt").string() + "\n");
  fs::path startup = config_.path() / "autostart/Readme.desktop";
  EXPECT_EQ(ReadText(startup), "[Desktop Entry]\nType=Application\nName=Readme\nExec=" + (dest / "readme.txt").string() +
                                   "\nPath=" + dest.string() + "\n")
      << "no second extension";
  // The desktop is where xdg-user-dir says (by default ~/Desktop).
  fs::path desktop = home.path() / "Desktop/guide.txt.desktop";
  EXPECT_TRUE(fs::exists(desktop));
  std::string output;
  if (system("command -v desktop-file-validate >/dev/null 2>&1") == 0)
    for (const fs::path& entry : {program, startup, desktop})
      EXPECT_EQ(test_installer::RunProgram("desktop-file-validate", "'" + entry.string() + "'", &output), 0)
          << entry << ": " << output;
}

}  // namespace
