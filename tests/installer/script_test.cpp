// The script reader and interpreter: the line format, value parts, text
// blocks, the twelve commands in their passes, and the TempMode question.
#include "installer/script.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <filesystem>

#include "feedback/cancel_state.h"
#include "helpers/environment_guard.h"
#include "helpers/probe_program.h"
#include "helpers/temp_folder.h"
#include "installer/install_state.h"
#include "installer/scripted_start_dialog.h"
#include "support/memory.h"

namespace fs = std::filesystem;

namespace {

// The six parts of a value, as SplitValuePart gives them.
std::vector<std::string> Parts(const std::string& value) {
  std::vector<std::string> parts;
  const char* p = value.c_str();
  char part[kScriptLineCapacity];
  // SplitValuePart is called once per part and returns nullptr once the value is used up. After
  // that, every remaining part is set to an empty string, so the result always holds exactly
  // kValuePartCount entries. Anything past the last part is never read, which is why the seventh
  // value in "1,...,7" is dropped.
  for (int i = 0; i < kValuePartCount; i++) {
    if (p != nullptr) p = SplitValuePart(p, part, sizeof part);
    else part[0] = 0;
    parts.push_back(part);
  }
  return parts;
}

TEST(ValueParts, SplitAtCommasOutsideQuotes) {
  struct Case {
    const char* value;
    std::vector<std::string> parts;
  };
  // Worked case: in "x\"a,b\"y,z" the quoted stretch sits in the middle of the first part. Its
  // quotes are removed and its comma is kept, giving "xa,by". The comma after y then ends that
  // part, so "z" is the second part.
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c", "", "", ""}},
      {"", {"", "", "", "", "", ""}},
      // Spaces and tabs after a comma go; leading spaces of the first part and
      // trailing spaces of every part stay.
      {"  a ,  b\t,\t c ", {"  a ", "b\t", "c ", "", "", ""}},
      {"D,\"C:\\Program Files\\App\\app.exe\",Folder", {"D", "C:\\Program Files\\App\\app.exe", "Folder", "", "", ""}},
      {"\"a,b\",c", {"a,b", "c", "", "", "", ""}},
      {"x\"a,b\"y,z", {"xa,by", "z", "", "", "", ""}},
      // A quote without a partner later in the value is a character.
      {"a\"b,c", {"a\"b", "c", "", "", "", ""}},
      {"a,b\"", {"a", "b\"", "", "", "", ""}},
      // Two quotes are one literal quote, inside and outside a stretch...
      {"a\"\"b,c", {"a\"b", "c", "", "", "", ""}},
      {"\"a\"\"b,c\",d", {"a\"b,c", "d", "", "", "", ""}},
      // ...except as a whole part: an empty stretch.
      {"\"\",x", {"", "x", "", "", "", ""}},
      {"x,\"\"", {"x", "", "", "", "", ""}},
      {"\"\"x,y", {"\"x", "y", "", "", "", ""}},
      {",,", {"", "", "", "", "", ""}},
      {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Parts(c.value), c.parts);
  }
}

TEST(ValueParts, APartKeepsAtMost4095Characters) {
  // The first part is 5000 characters, far longer than the part buffer can hold.
  std::string value = std::string(5000, 'a') + ",b";
  std::vector<std::string> parts = Parts(value);
  // The part is cut to 4095 characters plus its terminating zero. The rest of the overlong part is
  // skipped rather than spilling into the next part, so "b" still comes out second.
  EXPECT_EQ(parts[0], std::string(4095, 'a'));
  EXPECT_EQ(parts[1], "b");
}

TEST(UnescapeText, BackslashNAndDoubleBackslash) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Only \n and a doubled backslash are escapes. In "\\\\n" the backslash pair is consumed first,
  // so the n stays a plain letter. A \t and a trailing lone backslash are left untouched.
  const Case cases[] = {
      {"Install now?\\nIt takes a minute.", "Install now?\nIt takes a minute."},
      {"C:\\\\Temp", "C:\\Temp"},
      {"\\\\n", "\\n"},
      {"a\\tb\\", "a\\tb\\"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // UnescapeText rewrites the buffer in place and can only shorten the text. The std::string
    // keeps its old size, so the result must be read up to the first zero through c_str().
    UnescapeText(text.data());
    EXPECT_EQ(std::string(text.c_str()), c.expected) << c.text;
  }
}

TEST(TempModeQuestion, QuestionAndTitle) {
  struct Case {
    const char* value;
    const char* question;
    const char* title;
  };
  // The at sign splits question and title only when a title follows it and the value has no comma.
  // Otherwise the first two value parts are used. So "Mail me@home,Title" keeps its at sign in the
  // question. The question also gets \n unescaped.
  const Case cases[] = {
      {"Unpack and run?@Setup", "Unpack and run?", "Setup"},
      {"Unpack?\\nIt is quick.@Setup", "Unpack?\nIt is quick.", "Setup"},
      {"Unpack?,Setup", "Unpack?", "Setup"},
      {"\"Unpack, then run?\",Setup", "Unpack, then run?", "Setup"},
      // No title after the at sign, or a comma anywhere: the parts decide.
      {"Unpack?@", "Unpack?@", ""},
      {"Unpack?", "Unpack?", ""},
      {"Mail me@home,Title", "Mail me@home", "Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    char question[2048], title[2048];
    SplitTempModeQuestion(c.value, question, title, sizeof question);
    EXPECT_STREQ(question, c.question);
    EXPECT_STREQ(title, c.title);
  }
  char question[2048], title[2048];
  // A 3000-character question is cut to 2047 characters, which is the buffer capacity minus the
  // terminator. The title after the at sign is still found.
  SplitTempModeQuestion((std::string(3000, 'q') + "@T").c_str(), question, title, sizeof question);
  EXPECT_EQ(std::string(question), std::string(2047, 'q'));
  EXPECT_STREQ(title, "T");
}

TEST(ScriptLines, LineEndsAndCuts) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;  // name, or name=value when the line had "="
  };
  const Case cases[] = {
      {"CR LF, LF and a last line without end", "a=1\r\nb=2\nc", {"a=1", "b=2", "c"}},
      {"a lone CR swallows the next character", "a=1\rXb=2", {"a=1", "b=2"}},
      {"a CR at the very end", "a\r", {"a"}},
      {"empty lines", "\n\r\n", {"", ""}},
      {"only the first = splits", "Text=a=b", {"Text=a=b"}},
      {"4095 characters, then the rest as a line", std::string(4095, 'x') + "Title=y",
       {std::string(4095, 'x'), "Title=y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines;
    char name[kScriptLineCapacity], value[kScriptLineCapacity];
    bool hasEquals, wasCut;
    // ReadScriptLine returns the position after the line it read, or nullptr once the text is used
    // up. The loop therefore collects lines until the end of the text. A CR at the very end still
    // yields its line.
    for (const char* p = c.text.c_str();
         (p = ReadScriptLine(p, name, value, sizeof name, &hasEquals, &wasCut)) != nullptr;)
      lines.push_back(hasEquals ? std::string(name) + "=" + value : std::string(name));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(ScriptLines, ValuesAreExpandedAndCutTo4095) {
  // Each reference expands to 2000 characters, so three of them give 6000. The expanded value is
  // then cut to 4095.
  setenv("ZENDOR_SCRIPT_TEST", std::string(2000, 'e').c_str(), 1);
  char name[kScriptLineCapacity], value[kScriptLineCapacity];
  bool hasEquals, wasCut;
  ReadScriptLine("Title=%ZENDOR_SCRIPT_TEST%%ZENDOR_SCRIPT_TEST%%ZENDOR_SCRIPT_TEST%", name, value, sizeof name,
                 &hasEquals, &wasCut);
  EXPECT_STREQ(name, "Title");
  EXPECT_EQ(std::string(value), std::string(4095, 'e'));
  // An unknown name, a lone percent sign and a reference without a closing percent sign are all
  // copied as they stand.
  ReadScriptLine("Title=100% %UNKNOWN_ZENDOR_NAME% %ZENDOR_SCRIPT_TEST", name, value, sizeof name, &hasEquals, &wasCut);
  EXPECT_STREQ(value, "100% %UNKNOWN_ZENDOR_NAME% %ZENDOR_SCRIPT_TEST") << "unknown references stay";
  // Without a value buffer (the block reader) nothing is split or expanded.
  ReadScriptLine("Title=%ZENDOR_SCRIPT_TEST%", name, nullptr, sizeof name, &hasEquals, &wasCut);
  EXPECT_STREQ(name, "Title=%ZENDOR_SCRIPT_TEST%");
  EXPECT_FALSE(hasEquals);
  unsetenv("ZENDOR_SCRIPT_TEST");
}

TEST(ScriptBlocks, ReadTextBlock) {
  struct Case {
    const char* what;
    std::string text;
    std::string block;
  };
  const Case cases[] = {
      {"braces", "{\nfirst\nsecond\n}\nafter", "first\r\nsecond\r\n"},
      {"no braces: to the end", "first\nsecond", "first\r\nsecond\r\n"},
      {"no braces: to a line beginning with }", "first\n} rest\nafter", "first\r\n"},
      {"trailing spaces go", "{\nwith spaces   \n}", "with spaces\r\n"},
      {"a { after the text has started stays", "{\n{\nfirst\n{\n}", "first\r\n{\r\n"},
      {"empty block", "{\n}", ""},
      {"a cut line joins its continuation", std::string(4095, 'l') + "tail  \n}",
       std::string(4095, 'l') + "tail\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The block is allocated memory owned by the caller and released with MemFree. Its lines are
    // joined with CR LF, and trailing spaces are trimmed from each line.
    char* block = ReadTextBlock(c.text.c_str());
    EXPECT_EQ(std::string(block), c.block);
    MemFree(block);
  }
}

TEST(ScriptBlocks, ABlockStopsBeforeItOverflows) {
  std::string text;
  // Each line is 4000 characters, short enough not to be cut. In the block every line grows to
  // 4002 bytes with its CR LF.
  for (int i = 0; i < 20; i++) text += std::string(4000, char('a' + i)) + "\n";
  char* block = ReadTextBlock(text.c_str());
  // 16 lines of 4002 bytes fit in 65,531; the 17th would not.
  EXPECT_EQ(std::string(block).size(), 16u * 4002u);
  MemFree(block);
}

// The interpreter against a recording start dialog and a fresh install record.
class ProcessScriptTest : public ::testing::Test {
 protected:
  // The recording dialog is installed last, so every dialog, message box and text call made by
  // ProcessScript lands in ui. This includes the state reset and cancel state each case starts
  // from.
  void SetUp() override {
    ResetInstallState();
    SetCancelState(CancelState::None);
    ui.Install();
  }
  void TearDown() override {
    // The interface is uninstalled before the state is reset, putting the silent interfaces back
    // for later tests.
    ScriptedStartDialog::Uninstall();
    SetCancelState(CancelState::None);
    ResetInstallState();
  }
  void Run(const std::string& script, ScriptPass pass) { ProcessScript(script.c_str(), pass); }
  // The settings and dialog passes, as the start dialog runs them.
  void RunEarlyPasses(const std::string& script) {
    Run(script, ScriptPass::Settings);
    Run(script, ScriptPass::Dialog);
  }
  // Title() returns "(none)" only when the dialog never received a title, which keeps it distinct
  // from an empty title.
  std::string Title() { return ui.texts.count(StartDialogPart::Title) ? ui.texts[StartDialogPart::Title] : "(none)"; }
  std::string StartText() {
    InstallState& state = GetInstallState();
    return state.scriptText ? state.scriptText.get() : "(none)";
  }
  ScriptedStartDialog ui;
  // The commands that act run in a folder of their own, with the user's
  // folders and the temporary folder in it.
  TempFolder temp_;
  // Members are built in declaration order, so each guard can use temp_'s path. They are destroyed
  // in reverse order, so the current folder and the variables are restored before temp_ goes away.
  CurrentFolderGuard current_{temp_.path()};
  // HOME points into temp_, which is why the shortcut test looks for temp_/Desktop.
  EnvironmentGuard home_{"HOME", temp_.path().c_str()};
  EnvironmentGuard dataHome_{"XDG_DATA_HOME", nullptr};
  EnvironmentGuard configHome_{"XDG_CONFIG_HOME", nullptr};
  // TMPDIR points at temp_, so the chosen temporary folder is expected at temp_/KovSFX0.
  EnvironmentGuard tmpdir_{"TMPDIR", temp_.path().c_str()};
  EnvironmentGuard probeLog_{"ZENDOR_PROBE_LOG", (temp_ / "probe.log").c_str()};
};

TEST_F(ProcessScriptTest, TitleAndText) {
  struct Case {
    const char* what;
    std::string script;
    std::string title;
    std::string text;
  };
  const Case cases[] = {
      {"title and text", "Title=My App\r\nText=Hello\r\n", "My App", "Hello"},
      {"names ignore case", "tITLE=x\r\ntext=y", "x", "y"},
      {"a space before = matches nothing", "Title =x\r\nText =y", "(none)", "(none)"},
      {"a space before the name matches nothing", " Title=x", "(none)", "(none)"},
      {"the last title wins", "Title=a\nTitle=b", "b", "(none)"},
      {"an empty title", "Title=", "", "(none)"},
      {"texts are joined by <br>", "Text=one\nText=two", "(none)", "one<br>two"},
      {"two empty texts give <br>", "Text=\nText=", "(none)", "<br>"},
      {"a block in braces", "Text\n{\nline one  \nline two\n}\nTitle=after", "after", "line one\r\nline two\r\n"},
      {"a block without braces", "Title=t\nText\nline one\nline two", "t", "line one\r\nline two\r\n"},
      // Block lines are commands too.
      {"a Title line inside a block", "Text\n{\nTitle=Other\n}", "Other", "Title=Other\r\n"},
      {"a lone CR eats a character", "Title=a\rTitle=b", "a", "(none)"},
      {"unknown lines are comments", "; Title=x\n# Text=y\nHello", "(none)", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Texts accumulate across lines (joined by <br>), so the record and the recorded dialog texts
    // are cleared for every case.
    ResetInstallState();
    ui.texts.clear();
    RunEarlyPasses(c.script);
    if (c.title == "(none)") EXPECT_EQ(ui.texts.count(StartDialogPart::Title), 0u);
    else EXPECT_EQ(Title(), c.title);
    EXPECT_EQ(StartText(), c.text);
  }
}

TEST_F(ProcessScriptTest, TextAndTitleActOnlyInTheDialogPass) {
  const std::string script = "Title=x\nText=y";
  // Every pass except Dialog is run here, and none of them may set a title or text.
  for (ScriptPass pass : {ScriptPass::Settings, ScriptPass::License, ScriptPass::TempFolder, ScriptPass::PreSetup,
                          ScriptPass::Delete, ScriptPass::Shortcuts, ScriptPass::Setup})
    Run(script, pass);
  EXPECT_EQ(ui.texts.count(StartDialogPart::Title), 0u);
  EXPECT_EQ(StartText(), "(none)");
}

TEST_F(ProcessScriptTest, SilentMode) {
  struct Case {
    const char* what;
    int fromCommandLine;  // -1: no switch
    std::string script;
    int silentMode;
  };
  const Case cases[] = {
      {"Silent without =", -1, "Silent", 2},
      {"Silent with an empty value", -1, "Silent=", 2},
      {"a digit", -1, "Silent=7", 7},
      {"anything else", -1, "Silent=yes", 2},
      {"0 after -S2", 2, "Silent=0", 0},
      {"nothing changes after -S", 1, "Silent=0", 1},
      {"Silent=1 sticks in later lines", -1, "Silent=1\nSilent=2", 1},
      {"the last one wins", -1, "Silent=3\nSilent=0", 0},
      {"TempMode makes 0 into 2", -1, "TempMode", 2},
      // TempMode acts in the settings pass only; Silent in every pass.
      {"Silent after TempMode undoes it", -1, "TempMode\nSilent=0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetInstallState();
    InstallState& state = GetInstallState();
    // This simulates a silent switch on the command line. A -S2 can still be lowered to 0 by the
    // script, but a -S of 1 survives Silent=0.
    if (c.fromCommandLine >= 0) {
      state.silentMode = c.fromCommandLine;
      state.silentFromCommandLine = true;
    }
    // Silent acts in both passes. TempMode acts only in the settings pass, so a later Silent=0
    // overrides what TempMode set.
    RunEarlyPasses(c.script);
    EXPECT_EQ(state.silentMode, c.silentMode);
  }
}

TEST_F(ProcessScriptTest, Overwrite) {
  struct Case {
    std::string script;
    bool overwriteAll;
    bool skipExisting;
  };
  const Case cases[] = {
      {"Overwrite", true, false},     {"Overwrite=", true, false},          {"Overwrite=1", true, false},
      {"Overwrite=2", false, true},   {"Overwrite=0", false, false},        {"Overwrite=2\nOverwrite=0", false, false},
      {"Overwrite=1\nOverwrite=x", true, false}, {"Overwrite=20", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ResetInstallState();
    // Acts in every pass, the setup pass included.
    Run(c.script, ScriptPass::Setup);
    EXPECT_EQ(GetInstallState().overwriteAll, c.overwriteAll);
    EXPECT_EQ(GetInstallState().skipExisting, c.skipExisting);
  }
}

TEST_F(ProcessScriptTest, SettingsPass) {
  // Only the settings pass runs here. SavePath and TempMode set their flags, Title is ignored, and
  // no temporary folder is chosen or created yet.
  Run("SavePath\nTempMode=Go?@T\nTitle=x", ScriptPass::Settings);
  InstallState& state = GetInstallState();
  EXPECT_TRUE(state.savePath);
  EXPECT_TRUE(state.tempMode);
  EXPECT_EQ(ui.texts.count(StartDialogPart::Title), 0u);
  EXPECT_STREQ(state.tempFolder, "") << "nothing is chosen before the temporary folder pass";
  EXPECT_FALSE(fs::exists(temp_ / "KovSFX0"));
}

TEST_F(ProcessScriptTest, ProgramsAndShortcutsActInTheirPasses) {
  WriteProbe(temp_ / "probe", true);
  const std::string script =
      "Presetup=probe pre\n"
      "Setup=probe setup \"%ZENDOR_SCRIPT_ARG%\"\n"
      "Shortcut=D, \"probe\", Folder, \"Desc, long\", Name\n"
      "Delete=nothing-matches-this-*.zzz\n";
  // The variable is set after the script text is built. The test still expects "expanded", so
  // expansion must happen when ProcessScript reads the Setup line.
  EnvironmentGuard argument("ZENDOR_SCRIPT_ARG", "expanded");
  struct Case {
    ScriptPass pass;
    std::vector<std::string> arguments;  // of the probe's run; empty when it does not run
    bool shortcut;
  };
  const Case cases[] = {
      {ScriptPass::Settings, {}, false},
      {ScriptPass::Dialog, {}, false},
      {ScriptPass::PreSetup, {"pre"}, false},
      {ScriptPass::Setup, {"setup", "expanded"}, false},
      {ScriptPass::Shortcuts, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.pass));
    ResetInstallState();
    // The log and desktop folder are cleared before each pass, so each case sees only what its own
    // pass did.
    fs::remove(temp_ / "probe.log");
    fs::remove_all(temp_ / "Desktop");
    Run(script, c.pass);
    // A setup program is not waited for.
    std::vector<ProbeRun> runs = WaitForProbeRuns(temp_ / "probe.log", c.arguments.empty() ? 0 : 1, 10);
    if (c.arguments.empty()) {
      EXPECT_TRUE(runs.empty());
    } else {
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].arguments, c.arguments);
    }
    // The shortcut's parts are D, "probe", Folder, "Desc, long" and Name. The quoted comma keeps
    // Name in fifth place, and the file lands under HOME/Desktop/Folder.
    EXPECT_EQ(fs::exists(temp_ / "Desktop" / "Folder" / "Name.desktop"), c.shortcut);
  }
}

TEST_F(ProcessScriptTest, TempModeAsksUnlessSilentFromTheCommandLine) {
  struct Case {
    const char* what;
    std::string script;
    bool silentFromCommandLine;
    MessageBoxResult answer;
    std::string asked;  // "question|caption", empty when nothing is asked
    bool cancelled;
  };
  const Case cases[] = {
      {"no value: no question", "TempMode", false, MessageBoxResult::No, "", false},
      {"Yes goes on", "TempMode=Unpack?\\nNow.@Setup", false, MessageBoxResult::Yes, "Unpack?\nNow.|Setup", false},
      {"No cancels", "TempMode=Unpack?,Setup", false, MessageBoxResult::No, "Unpack?|Setup", true},
      {"-S asks nothing", "TempMode=Unpack?@Setup", true, MessageBoxResult::No, "", false},
      {"Silent=1 in the script still asks", "Silent=1\nTempMode=Unpack?@Setup", false, MessageBoxResult::Yes,
       "Unpack?|Setup", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetInstallState();
    SetCancelState(CancelState::None);
    ui.messageBoxes.clear();
    ui.ended = false;
    ui.messageBoxAnswer = c.answer;
    GetInstallState().silentFromCommandLine = c.silentFromCommandLine;
    // The settings pass records TempMode and its question. The question itself is asked only in
    // the temporary folder pass.
    Run(c.script, ScriptPass::Settings);
    Run(c.script, ScriptPass::TempFolder);
    if (c.asked.empty()) {
      EXPECT_TRUE(ui.messageBoxes.empty());
    } else {
      ASSERT_EQ(ui.messageBoxes.size(), 1u);
      EXPECT_EQ(ui.messageBoxes[0].text + "|" + ui.messageBoxes[0].caption, c.asked);
      EXPECT_EQ(ui.messageBoxes[0].kind, MessageBoxKind::QuestionYesNo);
    }
    // Answering No requests cancellation, marks TempMode as declined and ends the start dialog.
    // Yes leaves all three untouched.
    EXPECT_EQ(GetCancelState() == CancelState::Requested, c.cancelled);
    EXPECT_EQ(GetInstallState().tempModeDeclined, c.cancelled);
    EXPECT_EQ(ui.ended, c.cancelled);
    // The folder is made when it is chosen, and goes again after No.
    char destination[kPathCapacity];
    // In every case the destination text shows the folder under TMPDIR, even when no question was
    // asked or the answer was No.
    ui.GetPartText(StartDialogPart::Destination, destination, sizeof destination);
    EXPECT_EQ(destination, (temp_ / "KovSFX0").string());
    EXPECT_EQ(fs::is_directory(temp_ / "KovSFX0"), !c.cancelled);
    // The folder is removed so that each case starts without it.
    fs::remove_all(temp_ / "KovSFX0");
  }
}

TEST_F(ProcessScriptTest, LicensePass) {
  // The first License reads a braced block. The second has no value and no braces, so it reads to
  // the end of the script and replaces the first text.
  Run("License=Terms\n{\nYou agree.  \n}\nLicense\nSecond text\n", ScriptPass::License);
  InstallState& state = GetInstallState();
  ASSERT_TRUE(state.licenseText);
  EXPECT_STREQ(state.licenseText.get(), "Second text\r\n") << "a later License replaces the text";
  // The same kind of command in the dialog pass must leave the license text untouched.
  Run("Title=x\nLicense=T\n{\nText\n}", ScriptPass::Dialog);
  EXPECT_STREQ(state.licenseText.get(), "Second text\r\n") << "only the license pass reads it";
}

TEST_F(ProcessScriptTest, NoCommentDoesNothing) {
  // All eight passes are run with a null script. Each must return without setting any text or
  // choosing a temporary folder.
  for (int pass = 0; pass <= 7; pass++) ProcessScript(nullptr, ScriptPass(pass));
  EXPECT_EQ(ui.texts.size(), 0u);
  EXPECT_STREQ(GetInstallState().tempFolder, "");
}

}  // namespace
