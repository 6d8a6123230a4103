// The archive comment, which is the installer's script: stored or packed,
// 8-bit or UTF-16, under encrypted headers; and every way it can be absent.
#include "archive/comment.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "feedback/cancel_state.h"
#include "errors/error_state.h"
#include "helpers/archive_bytes.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "kovpack/archive_writer.h"
#include "kovpack/damage.h"
#include "kovpack/encoder.h"
#include "kovpack/password_cipher.h"
#include "support/crc32.h"
#include "feedback/password_question.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the string's bytes unchanged and adds no terminator, so an embedded NUL stays part of the
// data.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Encodes each UTF-16 unit little-endian, low byte first: u"A" becomes {0x41, 0x00}.
Bytes Utf16(const std::u16string& text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(uint8_t(unit & 0xFF));
    bytes.push_back(uint8_t(unit >> 8));
  }
  return bytes;
}

// Keeps every field of the stored form except the bytes and the method, which come from the "fast"
// encoder, so a packed comment differs from a stored one only in those two.
kovpack::PackedData Packed(const Bytes& data) {
  std::unique_ptr<kovpack::Encoder> encoder = kovpack::MakeEncoder("fast");
  kovpack::PackedData packed = kovpack::StoredData(data);
  packed.bytes = encoder->EncodeFile(data, false);
  packed.method = encoder->Method();
  return packed;
}

// The sub-flags value that marks the comment as UTF-16 rather than 8-bit text.
constexpr uint32_t kUtf16 = 1;

// Describes one archive for Write: its comment, the sub-flags passed with it, and the framing or
// damage to apply.
struct CommentArchive {
  kovpack::PackedData comment;
  uint32_t subFlags = 0;
  bool encryptHeaders = false;
  // Flips the lowest bit of the comment's recorded CRC so that the check no longer matches the
  // data.
  bool breakDataCrc = false;
  size_t prefix = 0;  // bytes before the archive, as in an installer
  bool breakFileHeader = false;  // the last stored byte of the file's header
};

class CommentTest : public ::testing::Test {
 protected:
  // Each test starts with the CRC table built, no error recorded and no cancellation pending, so
  // the exit codes it checks come from that test alone.
  void SetUp() override {
    InitCrc32Table();
    ResetErrorState();
    SetCancelState(CancelState::None);
  }
  // Tests hand SetPasswordMemory buffers on their own stack; clearing it here keeps those pointers
  // from outliving the test.
  void TearDown() override { SetPasswordMemory(nullptr, nullptr, 0); }

  // Builds a one-volume archive with the comment first and one stored file after it, writes it to
  // the temp folder and returns its path.
  std::string Write(const CommentArchive& archive) {
    kovpack::PasswordCipher cipher("header password");
    kovpack::ArchiveOptions options;
    // The prefix is that many 0x90 bytes placed before the archive; a count of 0 gives none.
    options.prefix = Bytes(archive.prefix, 0x90);
    if (archive.encryptHeaders) {
      options.cipher = &cipher;
      options.encryptHeaders = true;
    }
    kovpack::MemorySink sink;
    kovpack::ArchiveWriter writer(options, sink);
    kovpack::PackedData comment = archive.comment;
    // Only the local copy is altered, so the caller's case stays as it was.
    if (archive.breakDataCrc) comment.crc ^= 1;
    writer.AddComment(comment, archive.subFlags);
    kovpack::EntryInfo entry;
    entry.name = u"file.txt";
    writer.AddFile(entry, kovpack::StoredData(Text("file")));
    writer.Finish();
    Bytes bytes = sink.volumes.at(0);
    // Uses the writer's layout to find each file block and inverts the last byte of its header,
    // which breaks that header's check while leaving the comment intact.
    if (archive.breakFileHeader)
      for (const kovpack::BlockRecord& block : writer.Layout())
        if (block.type == kovpack::FILE_BLOCK) bytes.at(block.offset + block.headerSize - 1) ^= 0xFF;
    return dir.Write("comment.kov", bytes);
  }

  // The comment that ReadModuleComment hands over, or nothing.
  std::optional<std::string> Read(const std::string& path) {
    HeapBuffer<char> text;
    int32_t length = 0;
    // Checks the contract of ReadModuleComment: either no buffer and a zero length, or a buffer of
    // length bytes followed by a NUL.
    ReadModuleComment(path.c_str(), &text, &length);
    if (!text) {
      EXPECT_EQ(length, 0);
      return std::nullopt;
    }
    EXPECT_EQ(text[size_t(length)], 0) << "the text ends with a NUL";
    return std::string(text.get(), size_t(length));
  }

  RecordingUiHost ui;
  TempFolder dir;
};

TEST_F(CommentTest, StoredPackedEightBitAndUtf16) {
  const std::string script = "Title=Hello\r\nText=World\r\nOverwrite=1\r\n";
  struct Case {
    const char* what;
    CommentArchive archive;
    std::string expected;
  };
  // Each case is written and read back on its own; the expected text is what the reader returns,
  // so UTF-16 input comes out as UTF-8.
  const Case cases[] = {
      {"stored 8-bit", {kovpack::StoredData(Text(script))}, script},
      {"packed 8-bit", {Packed(Text(std::string(200, 'x') + script))}, std::string(200, 'x') + script},
      {"stored UTF-16", {kovpack::StoredData(Utf16(u"Title=Hello\r\n")), kUtf16}, "Title=Hello\r\n"},
      {"packed UTF-16", {Packed(Utf16(u"Title=Hello\r\n")), kUtf16}, "Title=Hello\r\n"},
      // 11 bytes: the odd last byte is dropped, five characters remain.
      {"UTF-16 of 11 bytes", {kovpack::StoredData(Bytes{'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f'}), kUtf16}, "abcde"},
      {"UTF-16 ends at a zero unit", {kovpack::StoredData(Utf16(std::u16string(u"ab\0cd", 5))), kUtf16}, "ab"},
      {"UTF-16 beyond ASCII becomes UTF-8 here", {kovpack::StoredData(Utf16(u"\u00e9t\u00e9")), kUtf16},
       "\xc3\xa9t\xc3\xa9"},
      // The interpreter sees the text up to the NUL; the length is the whole.
      {"8-bit with a NUL", {kovpack::StoredData(Text(std::string("ab\0cd", 5)))}, std::string("ab\0cd", 5)},
      {"after a module", {kovpack::StoredData(Text(script)), 0, false, false, 3000}, script},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> comment = Read(Write(c.archive));
    ASSERT_TRUE(comment.has_value());
    EXPECT_EQ(*comment, c.expected);
    EXPECT_EQ(CurrentExitCode(), EXIT_OK);
  }
}

TEST_F(CommentTest, UnderEncryptedHeadersThePasswordIsAsked) {
  const std::string script = "Title=Secret\r\n";
  std::string path = Write({kovpack::StoredData(Text(script)), 0, true});
  // The buffers must stay alive for as long as the reader may ask for a password; TearDown
  // releases them.
  char password[128] = {}, typed[128] = {};
  SetPasswordMemory(password, typed, sizeof password);
  // The queued answer is the password Write encrypts with, so a single question decrypts the
  // headers.
  ui.passwords.push_back("header password");
  EXPECT_EQ(Read(path), script);
  EXPECT_EQ(ui.passwordQuestions, 1);
}

TEST_F(CommentTest, EncryptedHeadersThatFailTheirCheck) {
  char password[128] = {}, typed[128] = {};
  SetPasswordMemory(password, typed, sizeof password);
  // A wrong password: the first header already fails.
  ui.passwords.push_back("wrong password");
  EXPECT_EQ(Read(Write({kovpack::StoredData(Text("Title=Secret\r\n")), 0, true})), std::nullopt);
  // The comment's header decrypts, the next one does not: the reader has
  // closed the archive by the time the comment is read, and the run goes on.
  password[0] = 0;
  typed[0] = 0;
  ui.passwords.push_back("header password");
  CommentArchive archive{kovpack::StoredData(Text("Title=Secret\r\n")), 0, true};
  archive.breakFileHeader = true;
  EXPECT_EQ(Read(Write(archive)), std::nullopt);
  // The failed check on the header after the comment shows up here only as the exit code.
  EXPECT_EQ(CurrentExitCode(), EXIT_CRC);
}

TEST_F(CommentTest, AbsentComments) {
  struct Case {
    const char* what;
    CommentArchive archive;
    int exitCode;
  };
  const Case cases[] = {
      {"empty comment block", {kovpack::StoredData(Bytes{})}, EXIT_OK},
      {"empty UTF-16 comment", {kovpack::StoredData(Bytes{0, 0}), kUtf16}, EXIT_OK},
      {"stored comment with a wrong CRC", {kovpack::StoredData(Text("Title=x")), 0, false, true}, EXIT_CRC},
      {"packed comment with a wrong CRC", {Packed(Text("Title=x")), 0, false, true}, EXIT_CRC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The exit code persists from one read to the next, so it is reset for each case.
    ResetErrorState();
    EXPECT_EQ(Read(Write(c.archive)), std::nullopt);
    EXPECT_EQ(CurrentExitCode(), c.exitCode);
    EXPECT_TRUE(ui.errorLines.empty()) << "a missing comment is not reported";
  }
}

TEST_F(CommentTest, BlocksAroundTheComment) {
  using namespace archive_bytes;
  const Bytes script = Text("Title=x");
  Entry comment;
  comment.type = 0x7A;
  comment.name = "CMT";
  comment.data = script;
  comment.unpSize = uint32_t(script.size());
  comment.fileCrc = kovpack::DataCrc(script);
  Entry file;
  file.name = "a.txt";
  file.data = Text("data");
  file.unpSize = 4;
  file.fileCrc = kovpack::DataCrc(file.data);
  // A copy of the valid comment entry whose header CRC is made wrong.
  Entry damaged = comment;
  damaged.badCrc = true;
  constexpr uint16_t kOldComment = 0x0002;
  struct Case {
    const char* what;
    Bytes archive;
    std::optional<std::string> expected;
  };
  // The comment is returned only when it is the first block after the main block and its header
  // checks out; every other layout here yields nothing.
  const Case cases[] = {
      {"comment block first", Concat({Signature(), MainBlock(), comment.Build(), file.Build(), EndBlock()}), "Title=x"},
      // A comment embedded in the main block in the oldest style is not read.
      {"old-style comment flag", Concat({Signature(), MainBlock(kOldComment), comment.Build(), EndBlock()}),
       std::nullopt},
      {"comment after an entry", Concat({Signature(), MainBlock(), file.Build(), comment.Build(), EndBlock()}),
       std::nullopt},
      {"damaged comment header", Concat({Signature(), MainBlock(), damaged.Build(), file.Build(), EndBlock()}),
       std::nullopt},
      {"no comment", Concat({Signature(), MainBlock(), file.Build(), EndBlock()}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(dir.Write("blocks.kov", c.archive)), c.expected);
  }
}

TEST_F(CommentTest, AFileWithoutAnArchiveIsReported) {
  // 5000 bytes with no signature: the reader reports a single format error line.
  std::string path = dir.Write("plain.bin", Text(std::string(5000, 'p')));
  EXPECT_EQ(Read(path), std::nullopt);
  ASSERT_EQ(ui.errorLines.size(), 1u);
  EXPECT_EQ(ui.errorLines[0], "The archive is either in unknown format or damaged");
  // The second read adds its own line, so only the last line is checked for the open failure.
  EXPECT_EQ(Read((dir / "missing.exe").string()), std::nullopt);
  EXPECT_NE(ui.errorLines.back().find("Cannot open"), std::string::npos) << ui.errorLines.back();
}

TEST_F(CommentTest, ReadingKeepsTheReaderWhereItWas) {
  std::string path = Write({kovpack::StoredData(Text("Title=x"))});
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
  // ReadComment must restore the position it found, so block reading can go on after it.
  int64_t before = reader.Tell();
  GrowableArray<uint8_t> comment;
  ASSERT_TRUE(ReadComment(reader, &comment));
  EXPECT_EQ(std::string(comment.begin(), comment.end()), "Title=x");
  EXPECT_EQ(reader.Tell(), before);
}

}  // namespace
