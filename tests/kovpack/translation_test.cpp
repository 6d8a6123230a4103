// Translations from the packer's side: the template that "kovpack keys" prints
// covers every built-in text under the key the module computes; the block that
// "create --language" places after the module is refused when the module could
// not use it; and an installer with a block speaks the translation, through
// the module's own loader and on the Linux module's terminal.
#include "kovpack/translation.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/module_texts.h"
#include "kovpack/packer.h"
#include "ui/localization.h"

namespace fs = std::filesystem;
using kovpack::Bytes;

namespace {

// One built-in message: its number and its English text.
struct MessageText {
  int id;
  const char* text;
};
// Each MESSAGE line of message_texts.inc becomes one entry, so the tests walk the whole list of
// built-in messages.
const MessageText kMessages[] = {
#define MESSAGE(id, text) {id, text},
#include "message_texts.inc"
#undef MESSAGE
};

// The sample translations in the source tree, used by the sample and installer tests.
const fs::path kSamples = fs::path(ZENDOR_SOURCE_DIR) / "samples" / "languages";

struct RunResult {
  int exitCode;
  std::string output;
};

// Sends both stdout and stderr of `command` to run.log in `folder` and reads the log back. The
// exit code is -1 when the shell did not exit normally, for example when killed by a signal.
// Callers single-quote their paths inside `command`.
RunResult RunShell(const std::string& command, const fs::path& folder) {
  fs::path log = folder / "run.log";
  int status = std::system((command + " > '" + log.string() + "' 2>&1").c_str());
  std::ifstream in(log);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

// The packer binary in the build folder; tests that run it need it built first.
std::string Kovpack() { return std::string(ZENDOR_BUILD_DIR) + "/kovpack"; }

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The key the module computes for a text of `kind` in `context`, with nullptr for messages; the
// buffer holds eight characters and the terminating null.
std::string ModuleKey(char kind, const char* context, const std::string& text) {
  char key[9];
  LocalizationKey(kind, context, text.c_str(), key);
  return key;
}

// One line of a translation file, ending in CRLF; the "line end added" case relies on those two
// final bytes when it cuts them off.
std::string Entry(char kind, const char* context, const std::string& english, const std::string& translation) {
  return ModuleKey(kind, context, english) + "=\"" + translation + "\"\r\n";
}

// The block made of `file`, with the notes it gave.
Bytes Block(const std::string& file, std::vector<std::string>* notes = nullptr) {
  // Notes go into `notes` when it is given; otherwise any note fails the test. So a bare
  // Block(...) call asserts that the file packs without a single note. A refusal arrives as a
  // thrown PackError.
  return kovpack::MakeTranslationBlock(AsBytes(file), [&](const std::string& note) {
    if (notes != nullptr) notes->push_back(note);
    else ADD_FAILURE() << "unexpected note: " << note;
  });
}

TEST(TranslationTemplate, HoldsEveryBuiltInTextUnderTheModulesKey) {
  TempFolder temp;
  RunResult keys = RunShell(Kovpack() + " keys", temp.path());
  ASSERT_EQ(keys.exitCode, 0) << keys.output;
  // rfind with position 0 matches only at the start, so the output must begin with the marker line
  // and a plain LF.
  ASSERT_EQ(keys.output.rfind(kovpack::TranslationMarkerLine() + "\n", 0), 0u) << "the template starts a block";
  std::map<std::string, std::string> entries = kovpack::ReadTranslationEntries(AsBytes(keys.output));

  // Counts the entries the template must have, so the size check below catches any extra key.
  size_t expected = 0;
  for (const MessageText& m : kMessages) {
    // operator[] inserts an empty value for a missing key, so a missing text fails here as a
    // mismatch.
    EXPECT_EQ(entries[ModuleKey(kMessageKind, nullptr, m.text)], m.text) << "message " << m.id;
    expected++;
  }
  for (const kovpack::ModuleDialog& dialog : kovpack::ModuleDialogs()) {
    SCOPED_TRACE(dialog.name);
    std::vector<std::string> texts = dialog.texts;
    // The caption is keyed in the dialog's context like its other texts.
    texts.push_back(dialog.caption);
    for (const std::string& text : texts) EXPECT_EQ(entries[ModuleKey(kDialogKind, dialog.name.c_str(), text)], text);
    // The empty text keys the dialog's size entry, which the template fills with 100*100.
    EXPECT_EQ(entries[ModuleKey(kDialogKind, dialog.name.c_str(), "")], "100*100") << "size entry";
    // Each dialog adds its texts, its caption and its size entry.
    expected += texts.size() + 1;
  }
  // Fixed key values, so a change in the key function, which ModuleKey would follow, is still
  // caught.
  EXPECT_EQ(entries["009537bf"], "Not enough memory");
  EXPECT_EQ(entries["3478d231"], "100*100");
  EXPECT_EQ(entries["50a17ae8"], "LTR");
  // The one key beyond the count is the layout entry checked just above.
  EXPECT_EQ(entries.size(), expected + 1) << "no key beyond the texts, the sizes and the layout";
  // Every dialog of the module is there (the resource tests hold the list to resources/module.rc).
  std::vector<std::string> names;
  for (const kovpack::ModuleDialog& dialog : kovpack::ModuleDialogs()) names.push_back(dialog.name);
  EXPECT_EQ(names, (std::vector<std::string>{"STARTDLG", "LICENSEDLG", "GETPASSWORD1", "ASKNEXTVOL", "REPLACEFILEDLG",
                                             "RENAMEDLG"}));

  // Texts with quotes and line feeds come back exactly through the escapes,
  // and the untouched template packs without a single note.
  EXPECT_EQ(entries[ModuleKey(kMessageKind, nullptr, "The file \"%s\" header is corrupt")],
            "The file \"%s\" header is corrupt");
  // Block reports any note as a failure, so the untouched template must pack cleanly.
  Block(keys.output);
}

TEST(TranslationBlock, MarkerLineEndAndByteOrderMark) {
  const std::string marker = kovpack::TranslationMarkerLine();
  const std::string entry = Entry(kMessageKind, nullptr, "Close", "Schliessen");
  struct Case {
    const char* name;
    std::string file;
    std::string block;
  };
  // An added marker line ends in CRLF, while a file's own marker keeps its LF. In the last case
  // the entry's CRLF is cut, and the block ends with CRLF again.
  const Case cases[] = {
      {"marker put first", entry, marker + "\r\n" + entry},
      {"own marker kept", marker + "\n" + entry, marker + "\n" + entry},
      {"byte-order mark dropped", "\xEF\xBB\xBF" + marker + "\n" + entry, marker + "\n" + entry},
      {"line end added", marker + "\n" + entry.substr(0, entry.size() - 2), marker + "\n" + entry},
  };
  for (const Case& c : cases) {
    Bytes block = Block(c.file);
    EXPECT_EQ(std::string(block.begin(), block.end()), c.block) << c.name;
  }
}

// Each case must throw a PackError whose message holds the fragment. Notes are collected so that a
// note alone does not fail the case.
TEST(TranslationBlock, RefusesWhatTheModuleCouldNotUse) {
  std::string signature = std::string("Kov") + "!\x1a\x07";
  struct Case {
    const char* name;
    std::string file;
    const char* message;  // part of the error
  };
  // In order: zero bytes from UTF-16; 65536 filler bytes plus the added marker, past what the
  // module reads; and the archive signature inside a comment. The rest are message translations
  // whose % conversions differ from the English ones: %d for %s, none, %s twice, a lone % read as
  // a conversion, and a trailing % where the error names the message.
  const Case cases[] = {
      {"UTF-16 text", std::string("\xFF\xFE*\0*\0", 6), "zero bytes"},
      {"longer than the module reads", std::string(65536, ';'), "reads only the first 65536"},
      {"archive signature", "; " + signature + "\n", "signature"},
      {"%d for %s", Entry(kMessageKind, nullptr, "Extracting %s", "Entpacke %d"), "conversions %d"},
      {"%s dropped", Entry(kMessageKind, nullptr, "Extracting %s", "Entpacke"), "conversions none"},
      {"%s twice", Entry(kMessageKind, nullptr, "Cannot open %s", "%s: %s"), "conversions %s %s"},
      {"a lone percent sign", Entry(kMessageKind, nullptr, "Close", "100% sicher"), "conversions %s where"},
      {"a percent sign at the end", Entry(kMessageKind, nullptr, "Error", "Fehler %"), "Error"},
  };
  for (const Case& c : cases) {
    try {
      std::vector<std::string> notes;
      Block(c.file, &notes);
      // Reached only when no PackError was thrown.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const kovpack::PackError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
    }
  }
  // What fits exactly is taken; "%%" is no conversion; a dialog text may hold a %.
  std::string fits = kovpack::TranslationMarkerLine() + "\r\n";
  // The marker line with CRLF, the semicolons and a final CRLF add up to exactly 65536 bytes. For
  // a marker of N bytes, the filler is 65536 - (N + 2) - 2 semicolons.
  fits += std::string(65536 - fits.size() - 2, ';') + "\r\n";
  EXPECT_EQ(Block(fits).size(), 65536u);
  // "%%" is a literal percent, so the translation keeps the zero conversions of "Close".
  Block(Entry(kMessageKind, nullptr, "Close", "100%% sicher"));
  // Dialog texts are not held to conversions, so a lone % passes there.
  Block(Entry(kDialogKind, "STARTDLG", "Install", "100% Installieren"));
}

TEST(TranslationBlock, NotesKeysAndValuesTheModuleWouldIgnoreOrCut) {
  struct Case {
    const char* name;
    std::string file;
    const char* note;  // part of the one note expected
  };
  // These cover a key that matches no text and an upper-case key. They also cover a message past
  // the 255 characters the module keeps, a size without a star and one below half. The last is a
  // layout value other than RTL or LTR. The layout key is the dialog-kind key of "LTR" in context
  // "LTR".
  const Case cases[] = {
      {"unknown key", "12345678=\"nothing\"\n", "matches no text"},
      {"upper-case key", "009537BF=\"Zu wenig\"\n", "lower case"},
      {"message beyond its buffer", Entry(kMessageKind, nullptr, "Close", std::string(300, 'x')), "keeps 255"},
      {"size without a star", Entry(kDialogKind, "STARTDLG", "", "120"), "not WIDTH*HEIGHT"},
      {"tiny size", Entry(kDialogKind, "STARTDLG", "", "40*100"), "below half"},
      {"layout word", Entry(kDialogKind, "LTR", "LTR", "rtl"), "neither RTL nor LTR"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> notes;
    Block(c.file, &notes);
    ASSERT_EQ(notes.size(), 1u) << c.name;
    EXPECT_NE(notes[0].find(c.note), std::string::npos) << c.name << ": " << notes[0];
  }
  // A valid size and an RTL layout together give no note.
  Block(Entry(kDialogKind, "STARTDLG", "", "120*110") + Entry(kDialogKind, "LTR", "LTR", "RTL"));
}

TEST(TranslationBlock, ModulesItCannotFollow) {
  // 523264 bytes is the largest module accepted; one byte more is refused.
  EXPECT_NO_THROW(kovpack::CheckModuleForTranslation(AsBytes(std::string(523264, 'M'))));
  EXPECT_THROW(kovpack::CheckModuleForTranslation(AsBytes(std::string(523265, 'M'))), kovpack::PackError);
  // The first 13 characters of the marker line inside a module are enough to refuse it, as is the
  // archive signature.
  std::string marker = kovpack::TranslationMarkerLine().substr(0, 13);
  EXPECT_THROW(kovpack::CheckModuleForTranslation(AsBytes("MZ" + marker + "x")), kovpack::PackError);
  std::string signature = std::string("Kov") + "!\x1a\x07";
  EXPECT_THROW(kovpack::CheckModuleForTranslation(AsBytes("MZ" + signature + "x")), kovpack::PackError);
}

// Both samples must translate every message to something other than its English text, and pack
// without a note.
TEST(TranslationBlock, SamplesAreCompleteAndPackWithoutNotes) {
  for (const char* sample : {"german.txt", "hebrew.txt"}) {
    SCOPED_TRACE(sample);
    Bytes file = kovpack::ReadWholeFile(kSamples / sample);
    std::map<std::string, std::string> entries = kovpack::ReadTranslationEntries(file);
    for (const MessageText& m : kMessages) {
      auto found = entries.find(ModuleKey(kMessageKind, nullptr, m.text));
      ASSERT_NE(found, entries.end()) << m.text;
      EXPECT_NE(found->second, m.text);
    }
    Block(std::string(file.begin(), file.end()));
  }
}

// ---- Installers that carry a translation ------------------------------------------

class TranslatedInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test of this fixture builds an installer from the module, so a build whose module
    // cannot carry an archive skips them.
    if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
  }
  // Drops whatever translation LoadLocalization took, so the next test starts without one.
  void TearDown() override { FreeLocalization(); }

  // The Linux module, the block of `translation`, and an archive of two files.
  Bytes MakeInstaller(const Bytes& translation) {
    kovpack::ArchiveOptions options;
    options.prefix = test_installer::ModuleBytes();
    // The module is checked before its block is appended; the archive then follows the block in
    // the prefix.
    kovpack::CheckModuleForTranslation(options.prefix);
    Bytes block = kovpack::MakeTranslationBlock(translation, [](const std::string& note) { ADD_FAILURE() << note; });
    options.prefix.insert(options.prefix.end(), block.begin(), block.end());
    // The stored name "bin\\tool" is extracted as bin/tool, as the Linux module test shows.
    return test_installer::MakeArchive({{"readme.txt", "read me"}, {"bin\\tool", "tool"}}, options);
  }

  TempFolder temp_;
};

TEST_F(TranslatedInstaller, TheModulesLoaderFindsTheBlock) {
  Bytes installer = MakeInstaller(kovpack::ReadWholeFile(kSamples / "german.txt"));
  test_installer::WriteFile(temp_ / "setup", installer);
  // The loader reads the written installer from its path and finds the block behind the module.
  ASSERT_TRUE(LoadLocalization((temp_ / "setup").c_str()));
  char text[256];
  Localize("Not enough memory", text, sizeof text, nullptr, kMessageKind);
  EXPECT_STREQ(text, "Nicht genügend Arbeitsspeicher");
  Localize("Extracting %s", text, sizeof text, nullptr, kMessageKind);
  EXPECT_STREQ(text, "Entpacke %s");
  Localize("Install", text, sizeof text, "STARTDLG", kDialogKind);
  EXPECT_STREQ(text, "Installieren");
  Localize("Yes to &All", text, sizeof text, "REPLACEFILEDLG", kDialogKind);
  EXPECT_STREQ(text, "Ja, &alle");
  EXPECT_FALSE(LocalizationRightToLeft());
  // The German sample is left-to-right and gives STARTDLG no scaling.
  EXPECT_FALSE(LookUpDialogScale("STARTDLG").Scaling());

  // Loading a second installer replaces the German translation with the Hebrew one.
  installer = MakeInstaller(kovpack::ReadWholeFile(kSamples / "hebrew.txt"));
  test_installer::WriteFile(temp_ / "setup", installer);
  ASSERT_TRUE(LoadLocalization((temp_ / "setup").c_str()));
  EXPECT_TRUE(LocalizationRightToLeft());
  Localize("Cancel", text, sizeof text, "STARTDLG", kDialogKind);
  EXPECT_STREQ(text, "ביטול");

  // Without a translation the same installer stays English.
  kovpack::ArchiveOptions plain;
  plain.prefix = test_installer::ModuleBytes();
  test_installer::WriteFile(temp_ / "setup", test_installer::MakeArchive({{"readme.txt", "read me"}}, plain));
  // With no block behind the module, LoadLocalization returns false and texts stay English.
  EXPECT_FALSE(LoadLocalization((temp_ / "setup").c_str()));
}

TEST_F(TranslatedInstaller, TheLinuxModuleSpeaksTheTranslation) {
  std::string translation = Entry(kMessageKind, nullptr, "Extracting %s", "Entpacke %s ...");
  std::string output;
  int exitCode = test_installer::InstallSilently(temp_ / "setup", MakeInstaller(AsBytes(translation)), temp_ / "out",
                                                 &output);
  EXPECT_EQ(exitCode, 0) << output;
  // The translated message gets the file name in place of %s, and no English "Extracting" line
  // remains.
  EXPECT_NE(output.find("Entpacke readme.txt ..."), std::string::npos) << output;
  EXPECT_EQ(output.find("Extracting"), std::string::npos) << output;
  // The folder shows up as its own entry, "bin/", with empty contents.
  EXPECT_EQ(test_installer::ReadTree(temp_ / "out"),
            (std::vector<std::pair<std::string, std::string>>{{"bin/", ""}, {"bin/tool", "tool"}, {"readme.txt", "read me"}}));
}

TEST_F(TranslatedInstaller, CreateLanguageOnTheCommandLine) {
  const fs::path& dir = temp_.path();
  fs::create_directories(dir / "app");
  std::ofstream(dir / "app" / "readme.txt") << "read me";
  const std::string module = std::string(ZENDOR_BUILD_DIR) + "/zendor-sfx";
  RunResult created = RunShell(Kovpack() + " create --quiet '" + (dir / "setup").string() + "' --sfx '" + module +
                              "' --language '" + (kSamples / "german.txt").string() + "' '" + (dir / "app").string() + "'",
                          dir);
  ASSERT_EQ(created.exitCode, 0) << created.output;
  // --quiet must print nothing when the translation packs without notes.
  EXPECT_TRUE(created.output.empty()) << created.output;
  RunResult installed = RunShell("'" + (dir / "setup").string() + "' -s1 '-d" + (dir / "out").string() + "'", dir);
  EXPECT_EQ(installed.exitCode, 0) << installed.output;
  EXPECT_NE(installed.output.find("Entpacke readme.txt"), std::string::npos) << installed.output;
  // The packer's own test must still accept the installer with the block between module and
  // archive.
  RunResult listed = RunShell(Kovpack() + " test '" + (dir / "setup").string() + "'", dir);
  EXPECT_EQ(listed.exitCode, 0) << listed.output;

  // A translation the module could not use leaves no installer behind.
  std::ofstream(dir / "bad.txt") << Entry(kMessageKind, nullptr, "Extracting %s", "Entpacke %d");
  // "Entpacke %d" for "Extracting %s" is refused. The error names it as message 101, and no file
  // named bad may be left.
  RunResult refused = RunShell(Kovpack() + " create '" + (dir / "bad").string() + "' --sfx '" + module + "' --language '" +
                              (dir / "bad.txt").string() + "' '" + (dir / "app").string() + "'",
                          dir);
  // A refused translation exits with 1; --language without --sfx exits with 2 below.
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("message 101"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(dir / "bad"));
  RunResult noModule = RunShell(Kovpack() + " create '" + (dir / "bad").string() + "' --language '" +
                               (dir / "bad.txt").string() + "' '" + (dir / "app").string() + "'",
                           dir);
  EXPECT_EQ(noModule.exitCode, 2) << noModule.output;
}

}  // namespace
