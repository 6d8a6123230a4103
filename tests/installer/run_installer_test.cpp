/*
 * Drives the installer's start-up, start dialog and clean-up in-process, with ScriptedStartDialog
 * playing the user through its `user` callback and recording texts, enabled parts, message boxes,
 * log lines and the dialog's result. UseInstaller writes a one-file archive behind a prefix and
 * points modulePath at it, so each run extracts a real file into a folder of the test. The fixture
 * resets the install, error, cancel, message-count and log state, because this state is
 * process-wide and table-driven tests reuse one fixture for many cases. The tests cover exit
 * codes, silent modes, script commands, the license step, temporary folders and fatal exits.
 */
#include "installer/run_installer.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "errors/error_state.h"
#include "feedback/cancel_state.h"
#include "feedback/messages.h"
#include "feedback/password_question.h"
#include "helpers/environment_guard.h"
#include "helpers/probe_program.h"
#include "helpers/process_state.h"
#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "installer/install_state.h"
#include "installer/scripted_start_dialog.h"
#include "platform/platform.h"

using test_installer::Damage;

namespace fs = std::filesystem;

namespace {

// Every test starts from a fresh process state and its own folder, and puts
// the current folder back (Install makes the destination current).
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    savedFolder_ = fs::current_path();
    // Installs the scripted dialog before any test code runs, so every RunStartDialog call goes
    // through it.
    ui.Install();
  }
  void TearDown() override {
    // The clean-up leaves the cancel state Closed; later tests of other parts
    // poll it while they decode.
    ResetProcessState();
    ScriptedStartDialog::Uninstall();
    fs::current_path(savedFolder_);
  }

  // A fresh process state for the next case of a table.
  void ResetProcessState() {
    ResetInstallState();
    ResetErrorState();
    SetCancelState(CancelState::None);
    // Brings the message counter to zero by adding its negation.
    AddErrorMessageCount(-ErrorMessageCount());
    SetLogStarted(false);
  }

  // Makes the installation run from an installer holding one small file and,
  // when given, a script.
  void UseInstaller(Damage damage = Damage::None, const std::string& script = "") {
    fs::path installer = folder_ / "setup";
    kovpack::ArchiveOptions options;
    // The archive is written after a 3000-byte prefix, so it does not start at offset 0 of the
    // file.
    options.prefix = kovpack::Bytes(3000, 0x90);
    test_installer::WriteFile(installer,
                              test_installer::MakeArchive({{"hello.txt", "Hello"}}, options, damage, script));
    // The installer reads its archive from modulePath, so this makes the run use the file just
    // written.
    std::strcpy(GetInstallState().modulePath, installer.c_str());
  }

  // Runs the start dialog with the scripted user and the clean-up after it.
  int RunInstallation() {
    RunStartDialog();
    // The clean-up's value is the run's exit code.
    return CleanUpInstaller();
  }

  ScriptedStartDialog ui;
  TempFolder temp_;
  // temp_ is declared before folder_, so it already exists when folder_ copies its path.
  fs::path folder_ = temp_.path();

 private:
  fs::path savedFolder_;
};

TEST_F(InstallerTest, StartUpPublishesCommandLineAndModulePath) {
  char program[] = "/opt/zendor/setup";
  char silent[] = "-s2";
  char destination[] = "-dC:\\My Apps";
  char ignored[] = "--no-such-switch";
  char* argv[] = {program, silent, destination, ignored};
  platform::SetProcessArguments(4, argv);

  StartUpInstaller();

  ASSERT_NE(getenv("sfxcmd"), nullptr);
  // Arguments are joined with spaces; only the one holding a space is quoted.
  EXPECT_STREQ(getenv("sfxcmd"), "/opt/zendor/setup -s2 \"-dC:\\My Apps\" --no-such-switch");
  char self[PATH_MAX];
  // readlink does not terminate its result, hence one byte is kept back and self[n] is set by
  // hand.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  // The module path is the running executable, not argv[0].
  EXPECT_STREQ(GetInstallState().modulePath, self);
  ASSERT_NE(getenv("sfxname"), nullptr);
  EXPECT_STREQ(getenv("sfxname"), self);
  EXPECT_EQ(GetInstallState().silentMode, 2);
  // The -d prefix is stripped; the unknown switch changes nothing.
  EXPECT_STREQ(GetInstallState().destinationPath, "C:\\My Apps");
}

TEST_F(InstallerTest, CleanUpTurnsOnlyACleanCancelledRunInto255) {
  struct Case {
    int recorded;
    CancelState cancel;
    int exitCode;
  };
  // Only a run that recorded EXIT_OK and was cancelled, by request or by close, becomes
  // EXIT_USER_BREAK; a recorded CRC error or warning wins over the cancel.
  const Case cases[] = {
      {EXIT_OK, CancelState::None, EXIT_OK},          {EXIT_OK, CancelState::Requested, EXIT_USER_BREAK},
      {EXIT_OK, CancelState::Closed, EXIT_USER_BREAK}, {EXIT_CRC, CancelState::Closed, EXIT_CRC},
      {EXIT_WARNING, CancelState::Requested, EXIT_WARNING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    // Each case starts with only its own recorded code.
    ResetErrorState();
    RecordError(c.recorded);
    SetCancelState(c.cancel);
    std::strcpy(GetInstallState().typedPassword, "typed");
    EXPECT_EQ(CleanUpInstaller(), c.exitCode);
    EXPECT_EQ(GetCancelState(), CancelState::Closed);
    const char* typed = GetInstallState().typedPassword;
    // The whole password buffer, all kPasswordCapacity bytes, is zeroed, not just the typed
    // string.
    EXPECT_TRUE(std::all_of(typed, typed + kPasswordCapacity, [](char b) { return b == 0; }));
  }
}

TEST_F(InstallerTest, CancelBeforeInstallEndsWith255) {
  UseInstaller();
  std::strcpy(GetInstallState().destinationPath, (folder_ / "never").c_str());
  ui.user = [](StartDialogHandlers& dialog) { dialog.OnCancel(); };
  EXPECT_EQ(RunInstallation(), EXIT_USER_BREAK);
  // Cancel ends the dialog with 0, and the destination is never created.
  EXPECT_EQ(ui.result, 0);
  EXPECT_FALSE(fs::exists(folder_ / "never"));
  EXPECT_NE(ui.html.find("<b>Install</b>"), std::string::npos) << "the default start text is shown";
  EXPECT_EQ(ui.texts[StartDialogPart::Destination], (folder_ / "never").string());
}

TEST_F(InstallerTest, SilentMode1InstallsDuringInitialization) {
  UseInstaller();
  fs::path destination = folder_ / "a" / "b" / "c";
  GetInstallState().silentMode = 1;
  std::strcpy(GetInstallState().destinationPath, destination.c_str());
  // Fails the test if silent mode 1 hands the dialog to the user.
  ui.user = [](StartDialogHandlers&) { FAIL() << "silent mode 1 must not wait for the user"; };

  EXPECT_EQ(RunInstallation(), EXIT_OK);
  EXPECT_EQ(ui.result, 1);
  EXPECT_TRUE(fs::is_directory(destination)) << "missing parent folders are created";
  // Installing makes the destination the current folder.
  EXPECT_EQ(fs::current_path(), destination);
  EXPECT_TRUE(fs::exists(destination / "hello.txt")) << "the archive is extracted into it";
  EXPECT_TRUE(ui.html.empty()) << "no start text in a silent run";
  EXPECT_TRUE(ui.messageBoxes.empty());
}

TEST_F(InstallerTest, SilentMode2LocksTheDestinationAndStartsFromTheMessageLoop) {
  UseInstaller();
  GetInstallState().silentMode = 2;
  std::strcpy(GetInstallState().destinationPath, (folder_ / "dest").c_str());
  EXPECT_EQ(RunInstallation(), EXIT_OK);
  EXPECT_EQ(ui.userTurns, 0);
  // Silent mode 2 gives the user no turn and disables the destination field.
  EXPECT_FALSE(ui.enabled.at(StartDialogPart::Destination));
  EXPECT_TRUE(fs::is_directory(folder_ / "dest"));
}

TEST_F(InstallerTest, InaccessibleDestinationIsReportedWithWarning) {
  UseInstaller();
  // A plain file where a folder is needed makes file/sub impossible to create.
  std::ofstream(folder_ / "file") << "a file, not a folder";
  std::string destination = (folder_ / "file" / "sub").string();
  GetInstallState().silentMode = 1;
  std::strcpy(GetInstallState().destinationPath, destination.c_str());

  EXPECT_EQ(RunInstallation(), EXIT_WARNING);
  EXPECT_EQ(ui.result, 0);
  ASSERT_EQ(ui.messageBoxes.size(), 1u);
  EXPECT_EQ(ui.messageBoxes[0].text, "\"" + destination + "\"\nfolder is not accessible");
  EXPECT_EQ(ui.messageBoxes[0].caption, "Error");
  // The message box also counts as one error message.
  EXPECT_EQ(ErrorMessageCount(), 1);
}

TEST_F(InstallerTest, ModuleWithoutAnArchiveIsReportedWhenItsScriptIsRead) {
  GetInstallState().silentMode = 1;
  std::strcpy(GetInstallState().destinationPath, (folder_ / "dest").c_str());
  // 5000 bytes with no archive behind them: reading the script fails.
  std::ofstream(folder_ / "module") << std::string(5000, 'M');  // no archive appended
  std::strcpy(GetInstallState().modulePath, (folder_ / "module").c_str());
  EXPECT_EQ(RunInstallation(), EXIT_WARNING);
  EXPECT_EQ(ui.logLines, std::vector<std::string>{"The archive is either in unknown format or damaged"});
  EXPECT_TRUE(ui.html.empty()) << "no default start text after a logged problem";
  ASSERT_EQ(ui.messageBoxes.size(), 1u);
  EXPECT_EQ(ui.messageBoxes[0].text.rfind("Errors encountered", 0), 0u);
}

TEST_F(InstallerTest, RunWithErrorsOffersCloseWithTheSummaryForItsExitCode) {
  struct Case {
    Damage damage;
    int exitCode;
    const char* summaryStart;
  };
  const Case cases[] = {{Damage::HeadSizeBelow7, EXIT_CRC, "Some installation files are corrupt."},
                        {Damage::FileHeaderCrc, EXIT_WARNING, "Errors encountered while performing the operation"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitCode);
    // Each case reruns SetUp and, at its end, TearDown, so every damage kind starts from fresh
    // process state and a fresh dialog.
    SetUp();
    UseInstaller(c.damage);
    std::strcpy(GetInstallState().destinationPath, (folder_ / "dest").c_str());
    ui = ScriptedStartDialog();
    // The first turn presses Install; the second presses the same button, which by then reads
    // Close, so there are two turns.
    ui.user = [](StartDialogHandlers& dialog) { dialog.OnInstall(); };  // Install, then Close
    EXPECT_EQ(RunInstallation(), c.exitCode);
    EXPECT_EQ(ui.userTurns, 2) << "the dialog stays open after the run until Close";
    EXPECT_EQ(ui.result, 1);
    EXPECT_EQ(ui.texts[StartDialogPart::InstallButton], "Close");
    ASSERT_FALSE(ui.logLines.empty());
    EXPECT_NE(ui.logLines[0].find("header is corrupt"), std::string::npos) << ui.logLines[0];
    ASSERT_EQ(ui.messageBoxes.size(), 1u);
    EXPECT_EQ(ui.messageBoxes[0].text.rfind(c.summaryStart, 0), 0u) << ui.messageBoxes[0].text;
    EXPECT_TRUE(GetInstallState().finishedWithErrors);
    TearDown();
  }
}

TEST_F(InstallerTest, ErrorsLoggedBeforeInstallStayInTheLog) {
  UseInstaller();
  std::strcpy(GetInstallState().destinationPath, (folder_ / "dest").c_str());
  ui.user = [&](StartDialogHandlers& dialog) {
    // The error is logged on the first turn, before Install is pressed.
    if (ui.userTurns == 1) LogError("%s", "an early error");
    dialog.OnInstall();
  };
  RunInstallation();
  EXPECT_EQ(ui.texts.count(StartDialogPart::Log), 0u) << "the log is not cleared at Install";
  EXPECT_EQ(ui.texts[StartDialogPart::InstallButton], "Close");
}

TEST_F(InstallerTest, TheScriptSetsTitleAndStartText) {
  // Two Text lines are joined with <br>, and the script's Title sets the title.
  UseInstaller(Damage::None, "Title=Scripted\r\nText=<b>Welcome</b>\r\nText=Second\r\n");
  std::strcpy(GetInstallState().destinationPath, (folder_ / "dest").c_str());
  ui.user = [](StartDialogHandlers& dialog) { dialog.OnCancel(); };
  EXPECT_EQ(RunInstallation(), EXIT_USER_BREAK);
  EXPECT_EQ(ui.texts[StartDialogPart::Title], "Scripted");
  EXPECT_EQ(ui.html, "<b>Welcome</b><br>Second") << "the script's text replaces the default one";
  EXPECT_FALSE(GetInstallState().scriptText) << "released once shown";
}

TEST_F(InstallerTest, ScriptPassesAroundTheExtraction) {
  fs::path probe = folder_ / "probe";
  // The probe records its arguments, its current folder and the files it sees there into the log
  // named by ZENDOR_PROBE_LOG.
  WriteProbe(probe, true);
  // HOME is the test folder, so the desktop shortcut lands in folder_/Desktop.
  EnvironmentGuard home("HOME", folder_.c_str());
  EnvironmentGuard configHome("XDG_CONFIG_HOME", nullptr);
  const std::string script = "Setup=" + probe.string() + " setup\r\nShortcut=D,hello.txt\r\nPresetup=" +
                             probe.string() + " pre\r\nDelete=stale.txt\r\n";
  struct Case {
    const char* what;
    Damage damage;
    std::vector<std::string> runs;  // the probe's first argument, by run
  };
  const Case cases[] = {
      {"a clean run", Damage::None, {"pre", "setup"}},
      // Errors keep the setup program from running; shortcuts are made anyway.
      {"a run with errors", Damage::FileHeaderCrc, {"pre"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProcessState();
    ui = ScriptedStartDialog();
    UseInstaller(c.damage, script);
    fs::path destination = folder_ / c.what;
    fs::create_directories(destination);
    std::ofstream(destination / "stale.txt") << "stale";
    std::strcpy(GetInstallState().destinationPath, destination.c_str());
    GetInstallState().silentMode = 1;
    fs::path log = folder_ / (std::string(c.what) + ".log");
    // Each case logs to its own file, so runs of an earlier case are never counted.
    EnvironmentGuard logName("ZENDOR_PROBE_LOG", log.c_str());
    // Clears the previous case's shortcut, so the check below sees this case's shortcut pass.
    fs::remove_all(folder_ / "Desktop");
    RunInstallation();
    // Waits until the log holds as many runs as expected.
    std::vector<ProbeRun> runs = WaitForProbeRuns(log, c.runs.size());
    ASSERT_EQ(runs.size(), c.runs.size());
    for (size_t i = 0; i < runs.size(); i++) {
      ASSERT_FALSE(runs[i].arguments.empty());
      EXPECT_EQ(runs[i].arguments[0], c.runs[i]);
      EXPECT_EQ(runs[i].folder, destination.string()) << "programs run in the destination";
    }
    EXPECT_EQ(runs[0].files, "stale.txt ") << "the pre-setup program runs before the delete pass and the extraction";
    if (runs.size() > 1) EXPECT_EQ(runs[1].files, "hello.txt ") << "the setup program runs after them";
    EXPECT_FALSE(fs::exists(destination / "stale.txt")) << "the delete pass ran";
    EXPECT_TRUE(fs::exists(folder_ / "Desktop" / "hello.txt.desktop")) << "the shortcut pass ran";
  }
}

TEST_F(InstallerTest, TheLicenseStep) {
  // The license's title is on the License line and its body lies between the braces.
  const std::string script = "License=Terms of use\r\n{\r\nYou agree.\r\n}\r\n";
  struct Case {
    const char* what;
    int silentMode;
    bool accepted;
    int exitCode;
    bool shown;
  };
  const Case cases[] = {
      {"declined", 2, false, EXIT_USER_BREAK, true},
      {"accepted", 2, true, EXIT_OK, true},
      {"silent mode 1 skips it", 1, false, EXIT_OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProcessState();
    UseInstaller(Damage::None, script);
    fs::path destination = folder_ / c.what;
    std::strcpy(GetInstallState().destinationPath, destination.c_str());
    GetInstallState().silentMode = c.silentMode;
    ui = ScriptedStartDialog();
    ui.licenseAccepted = c.accepted;
    EXPECT_EQ(RunInstallation(), c.exitCode);
    // The dialog records each license shown as title|body.
    EXPECT_EQ(ui.licensesShown, c.shown ? std::vector<std::string>{"Terms of use|You agree.\r\n"}
                                        : std::vector<std::string>{});
    EXPECT_EQ(ui.result, 1) << "a declined license also ends the dialog with 1";
    // Extraction happens only after an accepted license, or when silent mode 1 skips the step.
    EXPECT_EQ(fs::exists(destination / "hello.txt"), c.accepted || c.silentMode == 1);
  }
}

// The run removes the temporary folder it made, and only that: not the folder
// it was started from when that has a name like it (the run was cancelled
// before Install), and nothing a link inside its folder points to.
TEST_F(InstallerTest, TempModeRemovesOnlyTheFolderItMade) {
  // mine is named like the installer's temporary folders but was not made by it.
  fs::path temp = folder_ / "tmp", mine = folder_ / "KovSFXmine", outside = folder_ / "outside";
  fs::create_directories(temp);
  fs::create_directories(mine);
  fs::create_directories(outside);
  std::ofstream(mine / "keep.txt") << "mine";
  std::ofstream(outside / "keep.txt") << "outside";
  // TMPDIR points at temp, so the run's folder is made as temp/KovSFX0.
  EnvironmentGuard tmpdir("TMPDIR", temp.c_str());
  struct Case {
    const char* what;
    bool install;
  };
  for (const Case& c : {Case{"cancelled before Install", false}, Case{"after a fatal exit", true}}) {
    SCOPED_TRACE(c.what);
    ResetProcessState();
    ui = ScriptedStartDialog();
    UseInstaller(Damage::None, "TempMode\r\nSilent=0\r\n");
    // The run starts from mine, which is current when it is cancelled before Install.
    fs::current_path(mine);
    ui.user = [&](StartDialogHandlers& dialog) {
      EXPECT_TRUE(fs::is_directory(temp / "KovSFX0")) << "made when it was chosen";
      if (!c.install) return dialog.OnCancel();
      dialog.OnInstall();
      EXPECT_EQ(fs::current_path(), temp / "KovSFX0");
      // The link is made relative to the current folder, that is, inside temp/KovSFX0.
      fs::create_directory_symlink(outside, "link");
      ui.visibleDialog = false;  // nothing to show: the hook does not wait for Close
      OnFatalExit();             // removes the folder; the process would end here
      ui.EndStartDialog(0);
    };
    RunInstallation();
    EXPECT_FALSE(fs::exists(temp / "KovSFX0"));
    EXPECT_EQ(test_installer::ReadBytes(mine / "keep.txt").size(), 4u) << "the folder it started from stays";
    // 4 and 7 are the lengths of "mine" and "outside": both files are intact.
    EXPECT_EQ(test_installer::ReadBytes(outside / "keep.txt").size(), 7u) << "the link was removed, not followed";
  }
}

TEST_F(InstallerTest, FatalExitWithNothingToReadEndsTheDialogWithoutWaiting) {
  UseInstaller();  // an archive without a comment
  bool fatalHandled = false;
  ui.user = [&](StartDialogHandlers&) {
    OnFatalExit();
    fatalHandled = true;
  };
  RunStartDialog();
  EXPECT_TRUE(fatalHandled);
  // Nothing was logged, so the dialog ends at once with its button turned to Close.
  EXPECT_TRUE(ui.ended);
  EXPECT_EQ(GetCancelState(), CancelState::Closed);
  EXPECT_EQ(ui.texts[StartDialogPart::InstallButton], "Close");
  EXPECT_TRUE(GetInstallState().fatalExit);
}

TEST_F(InstallerTest, FatalExitAfterLoggingWaitsUntilTheUserCloses) {
  int pumps = 0;
  ui.user = [&](StartDialogHandlers&) {
    LogError("%s", "Read error in the file x");
    OnFatalExit();
  };
  ui.onPump = [&](StartDialogHandlers& dialog) {
    // The user presses Close only on the third pump, so the dialog has to wait that long.
    if (++pumps == 3) dialog.OnInstall();  // the user presses Close
  };
  RunStartDialog();
  // Exactly three pumps: the dialog ended as soon as Close was pressed.
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(GetCancelState(), CancelState::Closed);
  EXPECT_EQ(ui.result, 1);
}

}  // namespace
