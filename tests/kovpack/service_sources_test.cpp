// Streams and security data after their entry: the "--stream" option, the
// names of the system's stream listing, and the service blocks the packer
// writes, read back with the module's reader and skipped by its extraction.
#include "kovpack/service_sources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

#include "archive/archive_reader.h"
#include "archive/service_data.h"
#include "errors/error_state.h"
#include "feedback/cancel_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/encoder.h"
#include "kovpack/packer.h"
#include "kovpack/password_cipher.h"
#include "support/crc32.h"

namespace kovpack {
namespace {

namespace fs = std::filesystem;

// Slashes in the entry name become backslashes, a trailing separator is dropped, and the stream
// name keeps a leading colon; the source is everything after the first '=' that follows the
// stream, so "/tmp/a=b" keeps its own '='.
TEST(ParseStreamOption, NameStreamAndSource) {
  struct Case {
    std::string text;
    std::u16string entry, stream;
    std::string source;
  };
  const Case cases[] = {
      {"a.txt:zone=src", u"a.txt", u":zone", "src"},
      {"app/bin\\tool.exe:Zone.Identifier=/tmp/a=b", u"app\\bin\\tool.exe", u":Zone.Identifier", "/tmp/a=b"},
      {"caf\xC3\xA9:\xC3\xA9t\xC3\xA9 x=s", u"caf\u00e9", u":\u00e9t\u00e9 x", "s"},
      {"a:" + std::string(255, 's') + "=s", u"a", u":" + std::u16string(255, u's'), "s"},
      {"dir/sub/:s=x", u"dir\\sub", u":s", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StreamOption option = ParseStreamOption(c.text);
    EXPECT_EQ(option.entryName, c.entry);
    EXPECT_EQ(option.stream.streamName, c.stream);
    EXPECT_EQ(option.stream.source, fs::path(c.source));
  }
}

// Each malformed option must throw std::invalid_argument, and the message must contain the listed
// reason text.
TEST(ParseStreamOption, Refused) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"a.txt=src", "NAME:STREAM=SOURCE"},
      {"a.txt:zone", "NAME:STREAM=SOURCE"},
      {":zone=src", "NAME:STREAM=SOURCE"},
      {"a.txt:zone=", "NAME:STREAM=SOURCE"},
      {"a.txt:=src", "empty"},
      {"a.txt:one:two=src", "cannot hold"},
      {"a.txt:..\\x=src", "cannot hold"},
      {"a.txt:a/b=src", "cannot hold"},
      {"a.txt:tab\there=src", "cannot hold"},
      {"a:" + std::string(256, 's') + "=s", "longer than 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseStreamOption(c.text);
      // Reached only if no exception was thrown, which makes acceptance of a bad option a test
      // failure.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

// Only listings of the form ":name:$DATA" with a non-empty name give a stored name, the listing
// without its ":$DATA" suffix; the unnamed main stream, other stream types, and malformed entries
// give nothing.
TEST(StreamNameFromListing, OnlyNamedDataStreams) {
  struct Case {
    std::u16string listed;
    std::optional<std::u16string> stored;
  };
  const Case cases[] = {
      {u"::$DATA", std::nullopt},  // the file's own data
      {u":Zone.Identifier:$DATA", u":Zone.Identifier"},
      {u":a b:$DATA", u":a b"},
      {u":x:$INDEX_ALLOCATION", std::nullopt},
      {u":$DATA", std::nullopt},
      {u"", std::nullopt},
      {u"x:$DATA", std::nullopt},
  };
  // The listing is converted to UTF-8 only for the failure message.
  for (const Case& c : cases) EXPECT_EQ(StreamNameFromListing(c.listed), c.stored) << Utf16ToUtf8(c.listed);
}

fs::path WriteText(const TempFolder& folder, const std::string& name, const std::string& content) {
  fs::path file = folder.path() / name;
  // Parent folders are created first, so nested names such as "in/sub/a.txt" can be written in one
  // call.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

TEST(AttachStreamOptions, ToTheNamedItemOnly) {
  TempFolder temp;
  WriteText(temp, "in/sub/a.txt", "a");
  // The inputs come back with the file before its folder: items[0] is the file, items[1] the
  // folder "sub".
  std::vector<InputItem> items = CollectInputs({temp.path() / "in"}, {}, [](const std::string&) {});
  // An option attaches to the item whose stored name matches exactly, and the '/' in the option
  // has already become '\'.
  AttachStreamOptions(items, {ParseStreamOption("sub/a.txt:one=x"), ParseStreamOption("sub:two=y")});
  ASSERT_EQ(items.size(), 2u);
  ASSERT_EQ(items[0].services.streams.size(), 1u);
  EXPECT_EQ(items[0].services.streams[0].streamName, u":one");
  ASSERT_EQ(items[1].services.streams.size(), 1u);
  EXPECT_EQ(items[1].services.streams[0].source, fs::path("y"));

  EXPECT_THROW(AttachStreamOptions(items, {ParseStreamOption("missing.txt:one=x")}), PackError);
  EXPECT_THROW(AttachStreamOptions(items, {ParseStreamOption("SUB/A.TXT:one=x")}), PackError) << "names match exactly";
  // items[0] already holds ":one" from the first call, so adding it again through another option
  // is refused as a duplicate.
  EXPECT_THROW(AttachStreamOptions(items, {ParseStreamOption("sub/a.txt:one=z")}), PackError) << "the same stream twice";
}

// What the module's reader finds in the service blocks after an entry.
struct ServiceBlockSeen {
  // The name of the last file block read before this service block.
  std::string after;  // the entry the block follows
  std::string name;   // "STM" or "ACL"
  // The stream name decoded from the block's UTF-16LE service data; empty for blocks that carry
  // none.
  std::u16string streamName;
  Bytes data;
  // Whether ReadServiceData succeeded for the block.
  bool read = false;
};

class ServiceBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The CRC table is built before any archive is read, since the reader depends on it for its
    // checks.
    InitCrc32Table();
    ResetErrorState();
    SetCancelState(CancelState::None);
  }

  std::vector<ServiceBlockSeen> Read(const fs::path& archive, const char* password) {
    ExtractOptions options;
    // The password goes into the reader's options so encrypted service data can be decoded.
    std::strcpy(options.password, password);
    ArchiveReader reader(&options);
    EXPECT_TRUE(reader.OpenArchive(archive.c_str(), nullptr));
    std::vector<ServiceBlockSeen> seen;
    std::string lastEntry;
    // Reading stops at the end block, so blocks after it are never looked at.
    while (reader.ReadBlockHeader() > 0 && reader.blockType != END_BLOCK) {
      // Directory entries are file blocks too, which is how a folder's streams get the folder's
      // name in `after`.
      if (reader.blockType == FILE_BLOCK) lastEntry = reader.fileHeader.name;
      if (reader.blockType == SERVICE_BLOCK) {
        ServiceBlockSeen block{lastEntry, reader.serviceHeader.name};
        const GrowableArray<uint8_t>& kept = reader.serviceHeader.serviceData;
        // Pairs of bytes form little-endian UTF-16 units; a trailing odd byte is ignored.
        for (size_t i = 0; i + 1 < kept.size(); i += 2) block.streamName.push_back(char16_t(kept[i] | kept[i + 1] << 8));
        GrowableArray<uint8_t> data;
        // The service data is read from the current block before SkipToNextBlock moves on.
        block.read = ReadServiceData(reader, &data, nullptr);
        block.data.assign(data.begin(), data.end());
        seen.push_back(block);
      }
      reader.SkipToNextBlock();
    }
    return seen;
  }

  RecordingUiHost ui;
  TempFolder temp;
};

// Streams come right after their entry, in the order given, then its security
// descriptor; packed by the service encoder and encrypted like the files. The
// Linux module installs the files and skips the service blocks without a word.
TEST_F(ServiceBlocks, AfterTheirEntryThroughTheModulesReader) {
  const std::string longStream(20000, 'z');
  WriteText(temp, "in/a.txt", "file a");
  WriteText(temp, "in/dir/b.txt", "file b");
  fs::path one = WriteText(temp, "one", "[ZoneTransfer]\r\nZoneId=3\r\n");
  fs::path two = WriteText(temp, "two", longStream);
  std::vector<InputItem> items = CollectInputs({temp.path() / "in"}, {}, [](const std::string&) {});
  // CollectInputs orders the entries as a.txt, dir\b.txt, dir, which fixes the indexes used for
  // attaching streams.
  ASSERT_EQ(items.size(), 3u);  // a.txt, dir\b.txt, dir
  // Streams are stored in the order listed here, which the expected table below relies on.
  items[0].services.streams = {{u":Zone.Identifier", one}, {u":two", two}};
  items[0].services.security = Bytes{1, 0, 4, 0x80, 9, 9};
  items[2].services.streams = {{u":on the folder", one}};

  for (bool encrypt : {false, true}) {
    SCOPED_TRACE(encrypt ? "encrypted" : "plain");
    PasswordCipher cipher("stream password");
    ArchiveOptions archive;
    // The installer module is only prefixed and run where the platform supports it; otherwise only
    // the reader checks run.
    const bool installable = test_installer::ModuleCanCarryAnArchive();
    if (installable) archive.prefix = test_installer::ModuleBytes();
    archive.cipher = &cipher;
    archive.encryptFiles = encrypt;
    MemorySink sink;
    ArchiveWriter writer(archive, sink);
    // Files are stored and service data goes through the "fast" encoder, so the two kinds of block
    // use different encoders.
    std::unique_ptr<Encoder> files = MakeEncoder("stored"), service = MakeEncoder("fast");
    PackOptions pack;
    pack.serviceEncoder = service.get();
    PackItems(items, *files, pack, writer);
    writer.Finish();
    fs::path path = temp.path() / "setup";
    test_installer::WriteFile(path, sink.volumes[0]);

    // Four service blocks are expected: the two streams and the ACL after a.txt, then one stream
    // after the folder.
    std::vector<ServiceBlockSeen> seen = Read(path, "stream password");
    ASSERT_EQ(seen.size(), 4u);
    const Bytes zone = ReadWholeFile(one);
    struct Expected {
      std::string after, name;
      std::u16string streamName;
      Bytes data;
    } expected[] = {
        {"a.txt", "STM", u":Zone.Identifier", zone},
        {"a.txt", "STM", u":two", Bytes(longStream.begin(), longStream.end())},
        {"a.txt", "ACL", u"", Bytes{1, 0, 4, 0x80, 9, 9}},
        {"dir", "STM", u":on the folder", zone},
    };
    // The service blocks must come back in this exact order, each after its own entry, and with
    // the right name and data.
    for (size_t i = 0; i < seen.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen[i].after, expected[i].after);
      EXPECT_EQ(seen[i].name, expected[i].name);
      EXPECT_EQ(seen[i].streamName, expected[i].streamName);
      EXPECT_TRUE(seen[i].read);
      EXPECT_EQ(seen[i].data, expected[i].data);
    }
    // The 20000-byte stream must shrink below 1000 bytes when packed; any service block whose data
    // area is larger counts as unpacked.
    EXPECT_EQ(CurrentExitCode(), 0);
    // The long stream was packed, the short ones stored.
    for (const BlockRecord& block : writer.Layout())
      if (block.type == SERVICE_BLOCK && block.dataSize > 1000) ADD_FAILURE() << "a service block was not packed";

    if (!installable) continue;
    std::string output;
    fs::path destination = temp.path() / (encrypt ? "encrypted" : "plain");
    // The module runs silently with the password and a destination folder; the space in the
    // password is escaped so it stays one argument.
    int exitCode = test_installer::RunProgram(path, "-s1 -pstream\\ password \"-d" + destination.string() + "\"", &output);
    EXPECT_EQ(exitCode, 0) << output;
    // Only the files and the folder must be installed; the streams and security data are skipped
    // without any error.
    EXPECT_EQ(test_installer::ReadTree(destination),
              (std::vector<std::pair<std::string, std::string>>{{"a.txt", "file a"}, {"dir/", ""}, {"dir/b.txt", "file b"}}));
  }
}

}  // namespace
}  // namespace kovpack
