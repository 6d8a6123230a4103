// The Path command's folder, the names under which folders are remembered,
// and remembering them (in the Linux build, a file under $XDG_CONFIG_HOME).
#include "installer/destination_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "helpers/environment_guard.h"
#include "helpers/temp_folder.h"
#include "installer/install_state.h"
#include "installer/scripted_start_dialog.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Wraps ResolveScriptPath with a 1024-byte buffer; nullopt means the call reported failure.
std::optional<std::string> Resolve(const std::string& value) {
  char out[1024];
  if (!ResolveScriptPath(value.c_str(), out, sizeof out)) return std::nullopt;
  return std::string(out);
}

TEST(ResolveScriptPath, WindowsFormsAndTheProgramFilesFolder) {
  // Fixes the program-files folder so that relative values resolve under /programs.
  EnvironmentGuard programFiles("ZENDOR_PROGRAM_FILES", "/programs");
  struct Case {
    std::string value;
    std::optional<std::string> folder;
  };
  // Relative names go under the folder after an added "/", keeping their backslashes; a ".\" or
  // "./" prefix leaves a plain relative name; rooted, drive and absolute forms pass through; one
  // pair of surrounding quotes is removed, and so is a lone opening quote. 1023 letters would
  // overflow once joined to the folder, so only the folder is kept, while 1024 letters make the
  // call fail.
  const Case cases[] = {
      {"App", "/programs/App"},
      {"Vendor\\App", "/programs/Vendor\\App"},
      {".\\Data", "Data"},
      {"\\Apps\\Mine", "\\Apps\\Mine"},
      {"C:\\Program Files\\App", "C:\\Program Files\\App"},
      {"D:", "D:"},
      {"\"My App\"", "/programs/My App"},
      {"\"C:\\Program Files\\My App\"", "C:\\Program Files\\My App"},
      {"\"App", "/programs/App"},
      // Only a closing quote at the very end goes.
      {"A\"pp\"x", "/programs/A\"pp\"x"},
      {"", "/programs/"},
      {std::string(1023, 'a'), "/programs/"},  // too long together: the folder alone
      {"\"" + std::string(1023, 'a'), "/programs/"},
      {std::string(1024, 'a'), std::nullopt},  // the command does nothing
      // What a Linux user writes.
      {"/opt/app", "/opt/app"},
      {"./data", "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 40));
    EXPECT_EQ(Resolve(c.value), c.folder);
  }
}

TEST(ResolveScriptPath, WhereTheProgramFilesFolderComesFrom) {
  {
    // A trailing separator on the folder is not doubled.
    EnvironmentGuard programFiles("ZENDOR_PROGRAM_FILES", "/programs/");
    EXPECT_EQ(Resolve("App"), "/programs/App") << "no second separator";
  }
  {
    // With no program-files variable, $HOME/.local/opt takes its place; with neither variable, the
    // value stays as written.
    EnvironmentGuard programFiles("ZENDOR_PROGRAM_FILES", nullptr);
    EnvironmentGuard home("HOME", "/home/user");
    EXPECT_EQ(Resolve("App"), "/home/user/.local/opt/App");
  }
  {
    EnvironmentGuard programFiles("ZENDOR_PROGRAM_FILES", nullptr);
    EnvironmentGuard home("HOME", nullptr);
    EXPECT_EQ(Resolve("App"), "App") << "no program-files folder: the value alone";
  }
}

TEST(SavedPathValueName, SeparatorsAndColonsBecomePercentSigns) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Each "\", "/" and ":" becomes one "%", so "C:\" gives two percent signs in a row.
  const Case cases[] = {
      {"C:\\Program Files\\App", "C%%Program Files%App"},
      {"/home/user/.local/opt/App", "%home%user%.local%opt%App"},
      {"a:b/c\\d", "a%b%c%d"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char name[1024];
    SavedPathValueName(c.path, name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

// The Linux store of remembered folders.
class SavedPathsFile : public ::testing::Test {
 protected:
  // folder_ is declared before config_, so it exists when the guard reads its path.
  SavedPathsFile() : config_("XDG_CONFIG_HOME", folder_.path().c_str()) {}

  std::optional<std::string> Read(const std::string& name) {
    char out[1024];
    if (!platform::ReadSavedPath(name.c_str(), out, sizeof out)) return std::nullopt;
    return std::string(out);
  }
  fs::path File() { return folder_ / "zendor-sfx/saved-paths"; }

  TempFolder folder_;
  EnvironmentGuard config_;
};

TEST_F(SavedPathsFile, RoundTripsAnyNameAndFolder) {
  EXPECT_EQ(Read("C%%Program Files%App"), std::nullopt) << "no file yet";
  // Names and folders with "=", backslashes, a line break and empty strings must all come back
  // unchanged.
  const std::pair<std::string, std::string> values[] = {
      {"C%%Program Files%App", "C:\\Program Files\\Other App"},
      {"%opt%app", "/home/user/apps/app"},
      {"name=with=equals", "folder=with=equals"},
      {"back\\slash", "line\nbreak and back\\slash\\n"},
      {"", "empty name"},
      {"empty folder", ""},
  };
  for (const auto& [name, folder] : values) ASSERT_TRUE(platform::WriteSavedPath(name.c_str(), folder.c_str()));
  for (const auto& [name, folder] : values) EXPECT_EQ(Read(name), folder) << name;
  // The store's folder must be private: owner read, write and execute, and nothing for anyone
  // else.
  EXPECT_EQ(fs::status(File().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Writing again replaces the one line and keeps the others.
  ASSERT_TRUE(platform::WriteSavedPath("%opt%app", "/elsewhere"));
  EXPECT_EQ(Read("%opt%app"), "/elsewhere");
  EXPECT_EQ(Read("C%%Program Files%App"), "C:\\Program Files\\Other App");
  std::ifstream in(File());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Six values give exactly six newlines, so the folder holding a line break did not split its
  // line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
  EXPECT_NE(text.find("%opt%app=/elsewhere\n"), std::string::npos) << text;
}

TEST_F(SavedPathsFile, AForeignLineIsKeptAndAValueTooLongIsNotRead) {
  fs::create_directories(File().parent_path());
  // A line without "=" and a 2000-byte value, written by hand before the store is used.
  std::ofstream(File()) << "not a value line\nlong=" << std::string(2000, 'l') << "\n";
  EXPECT_EQ(Read("long"), std::nullopt) << "longer than the 1024-byte buffer";
  ASSERT_TRUE(platform::WriteSavedPath("new", "/new"));
  std::ifstream in(File());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rfind at position 0 checks that the file still starts with the hand-written lines after a new
  // value is added.
  EXPECT_EQ(text.rfind("not a value line\nlong=", 0), 0u) << text.substr(0, 60);
  EXPECT_EQ(Read("new"), "/new");
}

// The Path command with SavePath, as the start dialog sees it.
class PathCommandTest : public ::testing::Test {
 protected:
  // Each test starts and ends with a reset state, and the scripted dialog records what the Path
  // command shows.
  void SetUp() override {
    ResetInstallState();
    ui.Install();
  }
  void TearDown() override {
    ScriptedStartDialog::Uninstall();
    ResetInstallState();
  }

  TempFolder config_;
  // config_ is declared first, so its folder exists before XDG_CONFIG_HOME points at it.
  EnvironmentGuard configHome_{"XDG_CONFIG_HOME", config_.path().c_str()};
  EnvironmentGuard programFiles_{"ZENDOR_PROGRAM_FILES", "/programs"};
  ScriptedStartDialog ui;
};

TEST_F(PathCommandTest, TheFieldShowsTheRememberedFolderAndOffersBoth) {
  InstallState& state = GetInstallState();
  state.savePath = true;
  // With nothing remembered yet, the resolved folder goes into scriptPath and the field and is the
  // only choice offered.
  ApplyPathCommand("App");
  EXPECT_STREQ(state.scriptPath, "/programs/App");
  EXPECT_EQ(ui.texts[StartDialogPart::Destination], "/programs/App");
  EXPECT_EQ(ui.destinationChoices, std::vector<std::string>{"/programs/App"});

  // Once a folder is saved for this path, the field shows it and both folders are offered, the
  // resolved one first.
  SaveDestinationPath("/chosen/by/user");
  ui.destinationChoices.clear();
  ApplyPathCommand("App");
  EXPECT_EQ(ui.texts[StartDialogPart::Destination], "/chosen/by/user");
  EXPECT_EQ(ui.destinationChoices, (std::vector<std::string>{"/programs/App", "/chosen/by/user"}));
}

TEST_F(PathCommandTest, NothingIsRememberedWithoutSavePathOrPath) {
  InstallState& state = GetInstallState();
  // Saving needs both savePath and an earlier Path command; neither one alone creates the store,
  // in either order.
  SaveDestinationPath("/somewhere");  // no SavePath
  state.savePath = true;
  SaveDestinationPath("/somewhere");  // no Path command
  EXPECT_FALSE(fs::exists(config_.path() / "zendor-sfx/saved-paths"));
  state.savePath = false;
  ApplyPathCommand("App");
  SaveDestinationPath("/somewhere");
  EXPECT_FALSE(fs::exists(config_.path() / "zendor-sfx/saved-paths"));
}

TEST_F(PathCommandTest, ATooLongValueLeavesTheFieldAsItWas) {
  ui.texts[StartDialogPart::Destination] = "/current";
  // A 1024-character value fails to resolve, so both the field and scriptPath stay unchanged.
  ApplyPathCommand(std::string(1024, 'a').c_str());
  EXPECT_EQ(ui.texts[StartDialogPart::Destination], "/current");
  EXPECT_STREQ(GetInstallState().scriptPath, "");
}

}  // namespace
