/*
 * Tests archive creation at two levels: the library calls and the command-line tool built with it.
 * The inner tests run CollectInputs to turn input paths into InputItem records with stored names,
 * attributes and times. PackItems then feeds those items through an Encoder into an ArchiveWriter
 * backed by a MemorySink, and each test calls writer.Finish() before reading the sink's bytes. The
 * command tests start the built tool as a child process and capture its exit code and combined
 * output. They check what it wrote with the tool's own list and test commands, with CheckArchive,
 * or by walking blocks with ArchiveReader. Every test builds its inputs under a fresh TempFolder.
 */
#include "kovpack/packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "archive/archive_reader.h"
#include "helpers/filter_samples.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "kovpack/archive_check.h"
#include "platform/platform.h"
#include "support/crc32.h"

namespace kovpack {
namespace {

namespace fs = std::filesystem;

// Writes a file below the folder, creating the folders on its way.
fs::path WriteText(const TempFolder& folder, const std::string& name, const std::string& content) {
  // The name is widened to a UTF-8 path, so names given as UTF-8 bytes, like the accented one
  // below, reach the file system as those characters rather than through the local code page.
  fs::path file = folder.path() / fs::path(std::u8string(name.begin(), name.end()));
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before the caller reads it back.
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

std::vector<std::string> Names(const std::vector<InputItem>& items) {
  std::vector<std::string> names;
  // Directories get a trailing "/" so an expected list can tell a folder entry from a file. The
  // inner separator comes from archiveName itself, which uses backslashes as the expectations
  // show.
  for (const InputItem& item : items) names.push_back(Utf16ToUtf8(item.archiveName) + (item.directory ? "/" : ""));
  return names;
}

// Used where a test expects no warnings: each warning text becomes a non-fatal test failure
// instead of being dropped.
auto NoWarnings() {
  return [](const std::string& text) { ADD_FAILURE() << "unexpected warning: " << text; };
}

TEST(CollectInputs, OrderNamesAndFolders) {
  TempFolder temp;
  WriteText(temp, "in/b/d.txt", "d");
  WriteText(temp, "in/a.txt", "a");
  WriteText(temp, "in/b/\xC3\xA9t\xC3\xA9.txt", "e");
  fs::create_directories(temp.path() / "in/b/empty");
  WriteText(temp, "single.bin", "s");
  // A folder input contributes only its contents, while a file input contributes its own name, so
  // single.bin is stored at the top level.
  std::vector<InputItem> items = CollectInputs({temp.path() / "in", temp.path() / "single.bin"}, {}, NoWarnings());
  // Folders after their contents; the input folder's own name is not stored.
  EXPECT_EQ(Names(items), (std::vector<std::string>{"a.txt", "b\\d.txt", "b\\empty/", "b\\\xC3\xA9t\xC3\xA9.txt", "b/",
                                                     "single.bin"}));
  // items[0] is a.txt, whose content "a" is one byte.
  EXPECT_EQ(items[0].size, 1u);
  // Index 4 is the "b/" entry, which comes after everything inside b, including the empty folder
  // b\empty.
  EXPECT_EQ(items[4].attributes & kAttrDirectory, kAttrDirectory);
  EXPECT_EQ(items[0].attributes & kAttrDirectory, 0u);
}

TEST(CollectInputs, AttributesAndTimes) {
  TempFolder temp;
  fs::path file = WriteText(temp, "f.txt", "x");
  // Clearing every write bit is what the collector should report as the read-only attribute.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // 2021-06-07 08:09:10.1234567 UTC as a system file time.
  const uint64_t modification = 132675941501234567ull;
  // The file is opened for writing times only; a failed open ends the test before the handle is
  // used.
  platform::FileHandle handle = platform::OpenExisting(file.c_str(), nullptr, true, false);
  ASSERT_NE(handle, platform::kNoFile);
  // Only the modification time is set; the null pointers leave the creation and access times as
  // they are.
  ASSERT_TRUE(platform::SetFileTimes(handle, nullptr, nullptr, &modification));
  platform::CloseFile(handle);

  // Collected after the times were set, so the item must carry exactly that modification time.
  std::vector<InputItem> items = CollectInputs({file}, {}, NoWarnings());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].attributes & kAttrReadOnly, kAttrReadOnly);
  // The expected value goes through the same FromFileTime conversion, so the check is on the round
  // trip and not on a hand-made encoding.
  EXPECT_EQ(items[0].times.mtime, EntryTime::FromFileTime(modification));
  EXPECT_EQ(items[0].times.mtime.remainder, 1234567u);
  // With default CollectOptions, accessTimes is off, so atime stays unset even though the file
  // system has one.
  EXPECT_FALSE(items[0].times.atime.IsSet()) << "access times only on request";
  CollectOptions withAccess;
  withAccess.accessTimes = true;
  EXPECT_TRUE(CollectInputs({file}, withAccess, NoWarnings())[0].times.atime.IsSet());
}

TEST(CollectInputs, ClearErrors) {
  TempFolder temp;
  // Runs CollectInputs and expects a PackError whose message contains `part`. A call that returns
  // normally counts as a failure, and warnings are ignored here.
  auto expectError = [&](const std::vector<fs::path>& inputs, const std::string& part) {
    try {
      // The warning sink is a no-op, so only thrown errors matter in this lambda.
      CollectInputs(inputs, {}, [](const std::string&) {});
      ADD_FAILURE() << "no error, expected one about " << part;
    } catch (const PackError& error) {
      EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
    }
  };
  expectError({temp.path() / "missing"}, "input not found");
  // A colon in a name is rejected, and the message must name the offending file.
  WriteText(temp, "bad/a:b.txt", "x");
  expectError({temp.path() / "bad"}, "a:b.txt");
  WriteText(temp, "one/same.txt", "1");
  WriteText(temp, "two/same.txt", "2");
  // Two inputs whose contents map to the same archive name are an error, not a silent overwrite.
  expectError({temp.path() / "one", temp.path() / "two"}, "would be stored as same.txt");
  fs::create_directories(temp.path() / "links");
  // The link target does not exist, so collecting the folder must fail with a message about a link
  // that points nowhere.
  fs::create_symlink(temp.path() / "nowhere", temp.path() / "links" / "dangling");
  expectError({temp.path() / "links"}, "points nowhere");

  // The same folder name in two inputs is merged; names that differ only in
  // case are stored but get a warning.
  WriteText(temp, "x/lib/a.dll", "a");
  WriteText(temp, "y/lib/b.dll", "b");
  WriteText(temp, "y/Readme", "1");
  WriteText(temp, "y/README", "2");
  std::vector<std::string> warnings;
  std::vector<InputItem> items =
      CollectInputs({temp.path() / "x", temp.path() / "y"}, {}, [&](const std::string& w) { warnings.push_back(w); });
  // Both inputs hold a lib folder, so a.dll and b.dll end up in one lib, and the single "lib/"
  // entry comes after both. README sorts before Readme, matching byte order, where 'E' precedes
  // 'e'.
  EXPECT_EQ(Names(items), (std::vector<std::string>{"lib\\a.dll", "README", "Readme", "lib\\b.dll", "lib/"}));
  // The case clash produces exactly one warning; the merged lib folder produces none.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("differ only in case"), std::string::npos);
}

// Links inside an input folder. One to a file inside the inputs (the same
// folder or another input) stores a copy without a word; one to a file outside
// them, directly or through another link, is stored with a warning that names
// it, or left out with noFollow; one to a folder is skipped. A link named as an
// input is followed.
TEST(CollectInputs, LinksInsideAndOutsideTheInputs) {
  TempFolder temp;
  WriteText(temp, "in/a.txt", "a");
  WriteText(temp, "in/sub/b.txt", "b");
  WriteText(temp, "other/c.txt", "c");
  WriteText(temp, "outside/secret.txt", "s");
  // Relative link targets resolve against the link's own folder, so to_a and dotdot both reach
  // in/a.txt.
  fs::create_symlink("a.txt", temp.path() / "in/to_a");
  fs::create_symlink("../in/a.txt", temp.path() / "in/dotdot");
  fs::create_symlink("../../other/c.txt", temp.path() / "in/sub/to_other");
  fs::create_symlink("../outside/secret.txt", temp.path() / "in/to_secret");
  // chain points to to_secret, which points outside, so it reaches outside files only through
  // another link.
  fs::create_symlink("to_secret", temp.path() / "in/chain");
  // A link to a folder, which is skipped in both modes.
  fs::create_symlink("sub", temp.path() / "in/to_folder");
  WriteText(temp, "outside/named.txt", "n");
  // An absolute link given directly as an input is followed even though its target is outside, and
  // it adds no warning.
  fs::create_symlink(temp.path() / "outside/named.txt", temp.path() / "named");
  const std::vector<fs::path> inputs = {temp.path() / "in", temp.path() / "other", temp.path() / "named"};

  // Each mode collects from scratch with its own warning list, so counts don't carry over between
  // runs.
  for (bool noFollow : {false, true}) {
    SCOPED_TRACE(noFollow ? "no-follow" : "default");
    CollectOptions options;
    options.noFollow = noFollow;
    std::vector<std::string> warnings;
    std::vector<InputItem> items = CollectInputs(inputs, options, [&](const std::string& w) { warnings.push_back(w); });
    if (noFollow) {
      // With noFollow, chain and to_secret are dropped. Links that stay inside the inputs (to_a,
      // dotdot, sub\to_other, named) are kept.
      EXPECT_EQ(Names(items), (std::vector<std::string>{"a.txt", "dotdot", "sub\\b.txt", "sub\\to_other", "sub/", "to_a",
                                                         "c.txt", "named"}));
    } else {
      EXPECT_EQ(Names(items), (std::vector<std::string>{"a.txt", "chain", "dotdot", "sub\\b.txt", "sub\\to_other", "sub/",
                                                         "to_a", "to_secret", "c.txt", "named"}));
      // items[1] is "chain"; its source reads as the single byte "s", the content of
      // outside/secret.txt.
      EXPECT_EQ(ReadWholeFile(items[1].source), (Bytes{'s'})) << "the chain's end is stored";
    }
    // The three warnings are one each for chain and to_secret, plus one for the folder link. Links
    // that stay inside the inputs add none.
    ASSERT_EQ(warnings.size(), 3u);
    const std::string outside = (temp.path() / "outside/secret.txt").string();
    for (const char* link : {"in/chain", "in/to_secret"}) {
      auto about = std::find_if(warnings.begin(), warnings.end(), [&](const std::string& w) {
        return w.find((temp.path() / link).string()) != std::string::npos;
      });
      ASSERT_NE(about, warnings.end()) << link;
      EXPECT_NE(about->find(outside + ", outside the inputs"), std::string::npos) << *about;
      EXPECT_NE(about->find(noFollow ? "skipped" : "its contents are stored"), std::string::npos) << *about;
    }
    // The folder-link warning is matched as the whole string, not as a part of it.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "skipped " + (temp.path() / "in/to_folder").string() +
                                                              ": a link to a folder"),
              warnings.end());
  }
}

TEST(CommentFromScript, EncodingsTheModuleUnderstands) {
  // Each case pairs a script's raw bytes with the comment bytes expected, and says whether they
  // are UTF-16.
  struct Case {
    Bytes script;
    Bytes comment;
    bool utf16;
  };
  // Plain ASCII and non-UTF-8 bytes are kept as they are and flagged as not UTF-16. Every other
  // form becomes little-endian UTF-16 with its byte-order mark removed.
  const Case cases[] = {
      {{'A', '=', '1'}, {'A', '=', '1'}, false},
      {{'A', 0xC3, 0xA9}, {'A', 0, 0xE9, 0}, true},                    // UTF-8 text
      {{0xEF, 0xBB, 0xBF, 'A'}, {'A', 0}, true},                       // UTF-8 with its mark
      {{0xFF, 0xFE, 'A', 0, 0x20, 0xAC}, {'A', 0, 0x20, 0xAC}, true},  // UTF-16 with its mark
      {{0xFE, 0xFF, 0, 'A', 0xAC, 0x20}, {'A', 0, 0x20, 0xAC}, true},  // big-endian UTF-16
      {{'A', 0xE9, 'B'}, {'A', 0xE9, 'B'}, false},                     // not UTF-8: code-page text
  };
  for (const Case& c : cases) {
    // Converts the script to comment text, picking the encoding from the bytes alone.
    CommentText text = CommentFromScript(c.script);
    EXPECT_EQ(text.bytes, c.comment);
    EXPECT_EQ(text.utf16, c.utf16);
  }
}

// Halves every file; remembers how it was called.
class HalvingEncoder : public Encoder {
 public:
  // Records continueSolid for each call, so a test can see the order of calls and which ones
  // continued a solid stream.
  std::vector<uint8_t> EncodeFile(std::span<const uint8_t> data, bool continueSolid) override {
    calls.push_back(continueSolid);
    // A file starting with 'R' comes back one byte longer than its input, so the packer must fall
    // back to storing it.
    if (data[0] == 'R') return Bytes(data.size() + 1, 0);  // does not shrink
    // Otherwise the output is the first half of the input. For example, 8 bytes "aaaaaaaa" become
    // 4 bytes "aaaa".
    return Bytes(data.begin(), data.begin() + std::ptrdiff_t(data.size() / 2));
  }
  // The method code the packer is expected to write for files this encoder packed.
  uint8_t Method() const override { return 0x33; }
  std::vector<bool> calls;
};

// The four files are 1.txt (8 bytes), 2.txt (empty), 3.txt (8 bytes, does not shrink) and 4.txt (8
// bytes).
TEST(PackItems, EncoderStreamsAndStoredFallback) {
  TempFolder temp;
  WriteText(temp, "in/1.txt", "aaaaaaaa");
  WriteText(temp, "in/2.txt", "");
  WriteText(temp, "in/3.txt", "Rrrrrrrr");
  WriteText(temp, "in/4.txt", "bbbbbbbb");
  std::vector<InputItem> items = CollectInputs({temp.path() / "in"}, {}, NoWarnings());

  // A new encoder, sink and writer for each mode, so the recorded calls and layout belong to that
  // mode only.
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "per file");
    HalvingEncoder encoder;
    MemorySink sink;
    ArchiveOptions archive;
    archive.solid = solid;
    ArchiveWriter writer(archive, sink);
    std::vector<PackProgress> progress;
    PackOptions options;
    options.solid = solid;
    options.progress = [&](const PackProgress& p) { progress.push_back(p); };
    PackItems(items, encoder, options, writer);
    writer.Finish();

    // The empty file is stored without asking the encoder; in a solid stream
    // every later file continues it and keeps its packed form. A solid stream
    // takes the empty file first (no text, the smallest), then the text files
    // in their order.
    EXPECT_EQ(encoder.calls, (std::vector<bool>{false, solid, solid}));
    // The encoder is called for 1.txt, 3.txt and 4.txt. In per-file mode no call continues a
    // stream, so all three flags are false. In solid mode 1.txt opens the stream and the next two
    // continue it.
    std::vector<std::string> names;
    std::vector<uint8_t> methods;
    std::vector<bool> solidFlags;
    for (const BlockRecord& block : writer.Layout()) {
      if (block.type != FILE_BLOCK) continue;
      names.push_back(block.name);
      // Reads the byte at a fixed offset into each file block of the first volume. The test
      // compares it with 0x33, the encoder's code, and 0x30 for files stored without it.
      methods.push_back(sink.volumes[0][block.offset + 25]);
      solidFlags.push_back((block.flags & FF_SOLID) != 0);
    }
    // In solid mode 3.txt keeps 0x33 and the solid flag despite not shrinking. 1.txt is not
    // flagged because it starts the stream.
    if (solid) {
      EXPECT_EQ(names, (std::vector<std::string>{"2.txt", "1.txt", "3.txt", "4.txt"}));
      EXPECT_EQ(methods, (std::vector<uint8_t>{0x30, 0x33, 0x33, 0x33}));
      EXPECT_EQ(solidFlags, (std::vector<bool>{false, false, true, true}));
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"1.txt", "2.txt", "3.txt", "4.txt"}));
      // In per-file mode 3.txt grew, so it falls back to 0x30 like the empty 2.txt.
      EXPECT_EQ(methods, (std::vector<uint8_t>{0x33, 0x30, 0x30, 0x33}));
      EXPECT_EQ(solidFlags, (std::vector<bool>{false, false, false, false}));
    }
    ASSERT_FALSE(progress.empty());
    // doneBytes and totalBytes count input bytes, not packed ones: 8 + 0 + 8 + 8 = 24.
    EXPECT_EQ(progress.back().doneBytes, 24u);
    EXPECT_EQ(progress.back().totalBytes, 24u);
  }
}

// Packs `items` on `threads` threads into an archive in memory.
Bytes PackInMemory(const std::vector<InputItem>& items, const std::string& method, bool solid, unsigned threads) {
  // Builds the encoder from a method name such as "best", "ppm" or "fast". Returns only the first
  // volume's bytes, since no volume size is set.
  std::unique_ptr<Encoder> encoder = MakeEncoder(method);
  MemorySink sink;
  ArchiveOptions archive;
  archive.solid = solid;
  ArchiveWriter writer(archive, sink);
  PackOptions options;
  options.solid = solid;
  options.threads = threads;
  PackItems(items, *encoder, options, writer);
  writer.Finish();
  return sink.volumes.at(0);
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  // Creates the parent folders first; the stream closes when the statement ends.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Files packed on several threads at once, and the trials of a file run at
// once, give the very bytes of one thread; and the archive reads back.
TEST(PackItems, SameBytesOnAnyNumberOfThreads) {
  // The samples give each method different kinds of content: text, two executables, a table,
  // random bytes, a wave file and an empty file.
  TempFolder temp;
  const fs::path in = temp.path() / "in";
  Bytes text = filter_samples::Text(40000);
  WriteBytes(in / "docs/readme.txt", text);
  WriteBytes(in / "docs/notes.TXT", Bytes(text.begin() + 9000, text.begin() + 30000));
  WriteBytes(in / "bin/app.exe", filter_samples::PortableExecutable(filter_samples::Code(60000, 1), 10000));
  WriteBytes(in / "bin/tool.dll", filter_samples::PortableExecutable(filter_samples::Code(30000, 2), 5000));
  // ppm tries the x86-64 filter on this one.
  WriteBytes(in / "bin/engine.dll",
             filter_samples::PortableExecutable(filter_samples::RipRelativeCode(40000, 3), 5000));
  WriteBytes(in / "data/table.bin", filter_samples::Table(5000));
  WriteBytes(in / "data/noise.bin", filter_samples::Random(20000));
  WriteBytes(in / "data/sound.wav", filter_samples::Wave(8000));
  WriteBytes(in / "empty.txt", {});
  std::vector<InputItem> items = CollectInputs({in}, {}, NoWarnings());

  // Each method and mode packs once on one thread as the reference, then on two and three threads.
  for (const char* method : {"best", "ppm", "fast"}) {
    for (bool solid : {false, true}) {
      SCOPED_TRACE(testing::Message() << method << (solid ? ", solid" : ", file by file"));
      Bytes one = PackInMemory(items, method, solid, 1);
      // Compared with == so a mismatch reports only the thread count, not the megabytes of
      // content.
      for (unsigned threads : {2u, 3u}) EXPECT_TRUE(PackInMemory(items, method, solid, threads) == one) << threads;
      WriteBytes(temp.path() / "out.kov", one);
      CheckOptions check;
      check.decode = true;
      int files = 0;
      // Decoding is on, so every block is unpacked and checked. The callback counts file blocks
      // and fails on any block that isn't ok.
      CheckSummary summary = CheckArchive((temp.path() / "out.kov").string(), check, [&](const CheckedBlock& block) {
        files += block.kind == CheckedBlock::Kind::File;
        EXPECT_TRUE(block.ok) << block.name << ": " << block.problem;
      });
      EXPECT_EQ(summary.failures, 0);
      EXPECT_EQ(summary.solid, solid);
      // Nine files were written, and all of them, including the empty one, appear as file blocks.
      EXPECT_EQ(files, 9);
    }
  }
}

// A file that cannot be read while others are packed on other threads fails
// the packing as it does on one thread.
TEST(PackItems, UnreadableFileFailsOnAnyNumberOfThreads) {
  TempFolder temp;
  // Six files of 5000 to 5005 bytes, each filled with a different letter.
  for (int i = 0; i < 6; i++) WriteText(temp, "in/f" + std::to_string(i) + ".txt", std::string(5000 + i, char('a' + i)));
  std::vector<InputItem> items = CollectInputs({temp.path() / "in"}, {}, NoWarnings());
  // Removed after collecting, so the item list still names f2.txt and the failure comes when its
  // data is read during packing.
  fs::remove(temp.path() / "in/f2.txt");
  for (unsigned threads : {1u, 3u}) {
    for (bool solid : {false, true}) {
      SCOPED_TRACE(testing::Message() << threads << (solid ? " solid" : ""));
      // The error must come out of PackItems as a PackError in both modes and at both thread
      // counts.
      EXPECT_THROW(PackInMemory(items, "fast", solid, threads), PackError);
    }
  }
}

// ---- The command line ------------------------------------------------------------

struct RunResult {
  // The child's exit status, or -1 if it didn't exit normally.
  int exitCode;
  std::string output;
};

// Runs the built tool through the shell and sends stdout and stderr into one log file in `folder`,
// so the output keeps its order. The log is overwritten by each run.
RunResult RunKovpack(const std::string& arguments, const fs::path& folder) {
  fs::path log = folder / "kovpack.log";
  // Arguments are pasted into the shell command as given, so callers wrap every path in single
  // quotes themselves.
  std::string command = std::string(ZENDOR_BUILD_DIR) + "/kovpack " + arguments + " > '" + log.string() + "' 2>&1";
  int status = std::system(command.c_str());
  std::ifstream in(log);
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // WEXITSTATUS is only meaningful after a normal exit, so a run ended by a signal is reported as
  // -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Short name for reading a whole file as bytes in the command tests.
Bytes FileBytes(const fs::path& path) { return ReadWholeFile(path); }

TEST(KovpackCommand, CreatesInstallersArchivesAndVolumes) {
  TempFolder temp;
  const fs::path& dir = temp.path();
  WriteText(temp, "app/bin/tool.exe", std::string(3000, 'T'));
  WriteText(temp, "app/readme.txt", "read me");
  WriteText(temp, "module.exe", "MZ-module-bytes");
  WriteText(temp, "install.txt", "Title=App\r\nSilent=1\r\n");

  // The input path ends in "/"; the check on tool.exe further down shows entries stored below the
  // folder without the folder's own name.
  RunResult installer = RunKovpack("create '" + (dir / "setup.exe").string() + "' --sfx '" + (dir / "module.exe").string() +
                                       "' --script '" + (dir / "install.txt").string() + "' '" + (dir / "app").string() + "/'",
                                   dir);
  ASSERT_EQ(installer.exitCode, 0) << installer.output;
  Bytes setup = FileBytes(dir / "setup.exe");
  // The module's 15 bytes come first, unchanged. The archive signature starts right after them at
  // offset 15.
  EXPECT_EQ(std::string(setup.begin(), setup.begin() + 15), "MZ-module-bytes");
  EXPECT_TRUE(std::equal(kSignature.begin(), kSignature.end(), setup.begin() + 15));
  // The script's text is searched for anywhere in the installer; the -1 drops the string literal's
  // terminating zero.
  EXPECT_NE(std::search(setup.begin(), setup.end(), std::begin("Title=App"), std::end("Title=App") - 1), setup.end());

  RunResult plain = RunKovpack("create --quiet '" + (dir / "app.kov").string() + "' '" + (dir / "app").string() + "'", dir);
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  // --quiet leaves the output empty on success.
  EXPECT_TRUE(plain.output.empty()) << plain.output;
  EXPECT_TRUE(std::equal(kSignature.begin(), kSignature.end(), FileBytes(dir / "app.kov").begin()));

  // A 1k volume size with the stored method splits the roughly 3 KB of input over several files.
  // The first keeps the .exe name as .part1.exe and the rest are .partN.kov.
  RunResult volumes =
      RunKovpack("create '" + (dir / "vol.exe").string() + "' --method stored --volume-size 1k '" + (dir / "app").string() + "'", dir);
  ASSERT_EQ(volumes.exitCode, 0) << volumes.output;
  // Each of the four volumes must exist and stay within 1024 bytes.
  for (const char* name : {"vol.part1.exe", "vol.part2.kov", "vol.part3.kov", "vol.part4.kov"}) {
    ASSERT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_LE(fs::file_size(dir / name), 1024u);
  }
  RunResult tested = RunKovpack("test '" + (dir / "vol.part1.exe").string() + "'", dir);
  EXPECT_EQ(tested.exitCode, 0) << tested.output;
  EXPECT_NE(tested.output.find("OK     bin\\tool.exe"), std::string::npos) << tested.output;
  RunResult oldNaming = RunKovpack(
      "create '" + (dir / "old.kov").string() + "' --method stored --old-naming --volume-size 1k '" + (dir / "app").string() + "'", dir);
  ASSERT_EQ(oldNaming.exitCode, 0) << oldNaming.output;
  // With --old-naming the first volume keeps the given name and later ones take numbered
  // extensions.
  EXPECT_TRUE(fs::exists(dir / "old.kov") && fs::exists(dir / "old.k00") && fs::exists(dir / "old.k01"));
}

TEST(KovpackCommand, ListAndTestReadWhatCreateWrote) {
  TempFolder temp;
  const fs::path& dir = temp.path();
  // The file holds 5000 bytes, so with the stored method a byte taken from the middle of the
  // archive's data likely lands inside it.
  WriteText(temp, "app/b\xC3\xA9.txt", std::string(5000, 'b'));
  WriteText(temp, "app/sub/c.txt", "c");
  const std::string setup = "'" + (dir / "setup.exe").string() + "'";
  ASSERT_EQ(RunKovpack("create --quiet --method stored " + setup + " '" + (dir / "app").string() + "'", dir).exitCode, 0);

  RunResult list = RunKovpack("list " + setup, dir);
  EXPECT_EQ(list.exitCode, 0) << list.output;
  // The list shows folders with a trailing backslash, as in "sub\".
  for (const char* name : {"b\xC3\xA9.txt", "sub\\c.txt", "sub\\"}) EXPECT_NE(list.output.find(name), std::string::npos) << name;
  RunResult test = RunKovpack("test " + setup, dir);
  EXPECT_EQ(test.exitCode, 0) << test.output;
  EXPECT_NE(test.output.find("All OK"), std::string::npos) << test.output;

  // A changed data byte fails the test, not the listing.
  Bytes bytes = FileBytes(dir / "setup.exe");
  // Flips one bit halfway through the archive. The listing still works, but the test command must
  // report a CRC failure for bé.txt.
  bytes[bytes.size() / 2] ^= 1;
  std::ofstream(dir / "setup.exe", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  EXPECT_EQ(RunKovpack("list " + setup, dir).exitCode, 0);
  RunResult damaged = RunKovpack("test " + setup, dir);
  // Exit code 1 marks a failed check, as opposed to 2 for usage errors further down.
  EXPECT_EQ(damaged.exitCode, 1);
  EXPECT_NE(damaged.output.find("FAILED b\xC3\xA9.txt: CRC failed"), std::string::npos) << damaged.output;
  // A plain text file given to the test command is rejected with exit code 1.
  EXPECT_EQ(RunKovpack("test '" + (dir / "app" / "sub" / "c.txt").string() + "'", dir).exitCode, 1) << "not an archive";
}

// The salt of each file block, as the module's reader finds it.
std::vector<Salt> FileSalts(const fs::path& archive, const char* password) {
  // Prepares the CRC-32 table before the reader runs.
  InitCrc32Table();
  RecordingUiHost ui;
  ExtractOptions options;
  // The reader gets the password through ExtractOptions, so it can read salts even when headers
  // are encrypted.
  std::strcpy(options.password, password);
  ArchiveReader reader(&options);
  std::vector<Salt> salts;
  EXPECT_TRUE(reader.OpenArchive(archive.c_str(), nullptr));
  // Walks every block until the reader reports no more or meets the end block. Each block is
  // skipped after its header is read, so no file data is decoded.
  while (reader.ReadBlockHeader() > 0 && reader.blockType != END_BLOCK) {
    if (reader.blockType == FILE_BLOCK) {
      EXPECT_TRUE(reader.fileHeader.flags & FF_SALT);
      Salt salt;
      // Copies the salt from the file header into a Salt value.
      std::copy(std::begin(reader.fileHeader.salt), std::end(reader.fileHeader.salt), salt.begin());
      salts.push_back(salt);
    }
    reader.SkipToNextBlock();
  }
  return salts;
}

// A salt per file, fresh for every run; one for all with --shared-salt; the
// same bytes every time from the same --salt-seed. Each archive tests good.
TEST(KovpackCommand, SaltsPerFileSharedOrFromASeed) {
  TempFolder temp;
  const fs::path& dir = temp.path();
  WriteText(temp, "app/one.txt", std::string(128, 'C') + "one");
  WriteText(temp, "app/two.txt", std::string(128, 'C') + "two");
  WriteText(temp, "app/three.txt", "three");
  // Creates an archive with a password and encrypted headers, checks it with the test command, and
  // returns its bytes.
  auto create = [&](const std::string& name, const std::string& options) {
    const std::string out = "'" + (dir / name).string() + "'";
    RunResult made = RunKovpack("create --quiet --password pw --encrypt-headers " + options + " " + out + " '" +
                                    (dir / "app").string() + "'",
                                dir);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    RunResult tested = RunKovpack("test --password pw " + out, dir);
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    return FileBytes(dir / name);
  };

  // Two runs with no seed must give different bytes, since fresh salts are drawn each time.
  Bytes perFile = create("a.kov", ""), again = create("b.kov", "");
  EXPECT_NE(perFile, again) << "fresh salts every run";
  std::vector<Salt> salts = FileSalts(dir / "a.kov", "pw");
  ASSERT_EQ(salts.size(), 3u);
  // Each of the three file blocks gets its own salt.
  EXPECT_TRUE(salts[0] != salts[1] && salts[1] != salts[2] && salts[0] != salts[2]);

  create("shared.kov", "--shared-salt");
  salts = FileSalts(dir / "shared.kov", "pw");
  ASSERT_EQ(salts.size(), 3u);
  // --shared-salt gives all three file blocks the same salt.
  EXPECT_TRUE(salts[0] == salts[1] && salts[1] == salts[2]);

  // The same seed must give byte-identical archives, and a different seed different bytes.
  Bytes seeded = create("s1.kov", "--salt-seed 'release 1.0'");
  EXPECT_EQ(create("s2.kov", "--salt-seed 'release 1.0'"), seeded);
  EXPECT_NE(create("s3.kov", "--salt-seed 'release 1.1'"), seeded);
  salts = FileSalts(dir / "s1.kov", "pw");
  ASSERT_EQ(salts.size(), 3u);
  // Even from a seed, the salts still differ from file to file.
  EXPECT_TRUE(salts[0] != salts[1] && salts[1] != salts[2]);
}

// Links out of the inputs are named in a warning and stored, or left out with
// --no-follow; streams added with --stream are listed under their entry.
TEST(KovpackCommand, LinksAndStreams) {
  TempFolder temp;
  const fs::path& dir = temp.path();
  WriteText(temp, "app/a.txt", "a");
  WriteText(temp, "app/sub/b.txt", "b");
  WriteText(temp, "outside/secret.txt", "secret");
  WriteText(temp, "zone", "ZoneId=3");
  fs::create_symlink("../outside/secret.txt", dir / "app/leak");
  const std::string app = "'" + (dir / "app").string() + "'";

  // By default the link out of the inputs is stored with a warning that names both the link and
  // its target.
  RunResult followed = RunKovpack("create --quiet '" + (dir / "followed.kov").string() + "' " + app, dir);
  EXPECT_EQ(followed.exitCode, 0) << followed.output;
  EXPECT_NE(followed.output.find("warning: " + (dir / "app/leak").string() + " links to " +
                                 (dir / "outside/secret.txt").string()),
            std::string::npos)
      << followed.output;
  EXPECT_NE(RunKovpack("list '" + (dir / "followed.kov").string() + "'", dir).output.find("leak"), std::string::npos);

  const std::string out = "'" + (dir / "kept.kov").string() + "'";
  // --stream takes NAME:STREAM=SOURCE, where NAME is a stored entry (a file or the folder sub) and
  // SOURCE a file whose bytes become the stream.
  RunResult kept = RunKovpack("create --quiet --no-follow --stream 'a.txt:Zone.Identifier=" + (dir / "zone").string() +
                                  "' --stream 'sub:on folder=" + (dir / "zone").string() + "' " + out + " " + app,
                              dir);
  EXPECT_EQ(kept.exitCode, 0) << kept.output;
  EXPECT_NE(kept.output.find("skipped " + (dir / "app/leak").string()), std::string::npos) << kept.output;
  RunResult list = RunKovpack("list " + out, dir);
  EXPECT_EQ(list.exitCode, 0) << list.output;
  EXPECT_EQ(list.output.find("leak"), std::string::npos) << list.output;
  // Each stream line follows its entry's line and shows the stream's size.
  std::vector<std::string> lines;
  // Splits the listing into lines. A last line with no trailing newline is left out.
  for (size_t at = 0, end; (end = list.output.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(list.output.substr(at, end - at));
  // Finds the first line ending with `entryEnd` and returns the line after it. Returns an empty
  // string if there is none, so the checks below fail instead of reading past the end.
  auto lineAfter = [&](const std::string& entryEnd) {
    auto entry = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.size() >= entryEnd.size() && line.compare(line.size() - entryEnd.size(), entryEnd.size(), entryEnd) == 0;
    });
    return entry == lines.end() || entry + 1 == lines.end() ? std::string() : *(entry + 1);
  };
  // The zone file holds 8 bytes ("ZoneId=3"), and with no --method given the stream line still
  // shows it as 8 stored.
  EXPECT_NE(lineAfter("  a.txt").find("8 stored"), std::string::npos) << list.output;
  EXPECT_NE(lineAfter("  a.txt").find("+ stream :Zone.Identifier"), std::string::npos) << list.output;
  EXPECT_NE(lineAfter("  sub\\").find("+ stream :on folder"), std::string::npos) << list.output;
  RunResult tested = RunKovpack("test " + out, dir);
  EXPECT_EQ(tested.exitCode, 0) << tested.output;
  EXPECT_NE(tested.output.find("OK       + stream :Zone.Identifier"), std::string::npos) << tested.output;
}

// With salts from a seed, per file or shared, encrypted headers, streams and
// volumes, the threads change nothing in the bytes written, solid or not; and
// every such archive tests good.
TEST(KovpackCommand, SameBytesOnAnyNumberOfThreadsWithSaltsStreamsAndVolumes) {
  TempFolder temp;
  const fs::path& dir = temp.path();
  const fs::path app = dir / "app";
  Bytes text = filter_samples::Text(30000);
  WriteBytes(app / "readme.txt", text);
  WriteBytes(app / "docs/notes.txt", Bytes(text.begin() + 5000, text.end()));
  WriteBytes(app / "bin/app.exe", filter_samples::PortableExecutable(filter_samples::Code(40000, 1), 8000));
  WriteBytes(app / "bin/tool.dll", filter_samples::PortableExecutable(filter_samples::Code(20000, 2), 4000));
  WriteBytes(app / "data/noise.bin", filter_samples::Random(12000));
  WriteText(temp, "zone", "[ZoneTransfer]\r\nZoneId=3\r\n");
  // Every run shares the password, the seed and two streams: one on a file and one on the docs
  // folder.
  const std::string common = "create --quiet --password pw --salt-seed 'build 7' --stream 'bin/app.exe:Zone.Identifier=" +
                             (dir / "zone").string() + "' --stream 'docs:folder note=" + (dir / "zone").string() + "' ";

  struct Case {
    const char* options;
    bool volumes;
  };
  const Case cases[] = {
      {"", false},
      {"--no-solid", false},
      {"--encrypt-headers --shared-salt", false},
      {"--no-solid --encrypt-headers --method fast --volume-size 12k", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::vector<Bytes> outputs;
    // Each thread count writes to its own name, so the three outputs can be compared afterwards.
    for (unsigned threads : {1u, 2u, 3u}) {
      // A volume name's stem ending in a digit would be taken as numbered already.
      auto name = [&](const std::string& part) { return dir / ("threads" + std::to_string(threads) + "x" + part + ".kov"); };
      RunResult made = RunKovpack(common + c.options + " --threads " + std::to_string(threads) + " '" +
                                      name("").string() + "' '" + app.string() + "'",
                                  dir);
      ASSERT_EQ(made.exitCode, 0) << made.output;
      // With volumes, the first file is name.part1.kov; otherwise it is the plain name.
      const fs::path first = c.volumes ? name(".part1") : name("");
      Bytes all = FileBytes(first);
      if (c.volumes) {
        ASSERT_TRUE(fs::exists(name(".part2"))) << "more than one volume";
        // Joins the volumes in order until a part number is missing, so two runs are compared
        // across all their parts.
        for (int part = 2; fs::exists(name(".part" + std::to_string(part))); part++) {
          Bytes next = FileBytes(name(".part" + std::to_string(part)));
          all.insert(all.end(), next.begin(), next.end());
        }
      }
      outputs.push_back(all);
      RunResult tested = RunKovpack("test --password pw '" + first.string() + "'", dir);
      EXPECT_EQ(tested.exitCode, 0) << tested.output;
      EXPECT_NE(tested.output.find("OK       + stream :Zone.Identifier"), std::string::npos) << tested.output;
    }
    // The one-thread output is the reference for both larger thread counts.
    EXPECT_TRUE(outputs[1] == outputs[0]) << "2 threads";
    EXPECT_TRUE(outputs[2] == outputs[0]) << "3 threads";
  }
}

TEST(KovpackCommand, FailuresExitNonZeroAndLeaveNothing) {
  TempFolder temp;
  const fs::path& dir = temp.path();
  WriteText(temp, "bad/what?.txt", "x");
  WriteText(temp, "good/a.txt", "x");
  struct Case {
    std::string arguments;
    int exitCode;
    std::string message;
  };
  const std::string out = "'" + (dir / "out.kov").string() + "' ";
  // Runtime failures (missing or bad inputs, missing sources, a volume size too small) exit with
  // 1. Bad options and missing arguments exit with 2, and each case expects a piece of its
  // message.
  const Case cases[] = {
      {"create " + out + "'" + (dir / "missing").string() + "'", 1, "input not found"},
      {"create " + out + "'" + (dir / "bad").string() + "'", 1, "what?.txt"},
      {"create " + out + "--sfx '" + (dir / "none.exe").string() + "' '" + (dir / "good").string() + "'", 1, "none.exe"},
      {"create " + out + "--volume-size 10 '" + (dir / "good").string() + "'", 1, "volume size"},
      {"create " + out + "--method nothing '" + (dir / "good").string() + "'", 2, "unknown method"},
      {"create " + out + "--frobnicate '" + (dir / "good").string() + "'", 2, "unknown option"},
      {"create " + out + "--stream 'missing.txt:s=" + (dir / "good/a.txt").string() + "' '" + (dir / "good").string() + "'", 1,
       "nothing is packed under the name missing.txt"},
      {"create " + out + "--stream 'a.txt:s=" + (dir / "nostream").string() + "' '" + (dir / "good").string() + "'", 1,
       "nostream"},
      {"create " + out + "--stream a.txt '" + (dir / "good").string() + "'", 2, "NAME:STREAM=SOURCE"},
      {"create " + out + "--shared-salt '" + (dir / "good").string() + "'", 2, "--shared-salt needs a password"},
      {"create " + out + "--ntfs-streams '" + (dir / "good").string() + "'", 2, "Windows build"},
      {"create " + out, 2, "INPUT"},
      {"", 2, "Usage"},
  };
  // Every case must fail with its code and message and leave neither a single archive nor a first
  // volume behind.
  for (const Case& c : cases) {
    RunResult result = RunKovpack(c.arguments, dir);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // out.kov is never created in any case, so its absence shows a failed run cleans up or never
    // starts writing.
    EXPECT_FALSE(fs::exists(dir / "out.kov")) << c.arguments;
    EXPECT_FALSE(fs::exists(dir / "out.part1.kov")) << c.arguments;
  }
  // Asking for help is not a failure and exits with 0.
  EXPECT_EQ(RunKovpack("--help", dir).exitCode, 0);
}

}  // namespace
}  // namespace kovpack
