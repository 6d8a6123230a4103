// The data of service blocks: stored, packed and encrypted, into memory or a
// file; damaged or unreadable data is absent without a word to the user.
#include "archive/service_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "errors/error_state.h"
#include "feedback/cancel_state.h"
#include "helpers/archive_bytes.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "kovpack/archive_writer.h"
#include "kovpack/damage.h"
#include "kovpack/encoder.h"
#include "kovpack/password_cipher.h"
#include "support/crc32.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Starts from StoredData for the other fields, then puts in the "fast" encoder's output and its
// method. unpVer defaults to 29.
kovpack::PackedData Packed(const Bytes& data, uint8_t unpVer = 29) {
  std::unique_ptr<kovpack::Encoder> encoder = kovpack::MakeEncoder("fast");
  kovpack::PackedData packed = kovpack::StoredData(data);
  packed.bytes = encoder->EncodeFile(data, false);
  packed.method = encoder->Method();
  packed.unpVer = unpVer;
  return packed;
}

// Changes only the unpack version, so a case can label data with a version the reader is expected
// to refuse, as the version 37 case does.
kovpack::PackedData WithVersion(kovpack::PackedData data, uint8_t unpVer) {
  data.unpVer = unpVer;
  return data;
}

// One archive: a file followed by one service block.
struct ServiceArchive {
  std::string name = "STM";
  kovpack::PackedData data;
  bool encrypt = false;
  // Damage applied to the service block after writing.
  std::function<void(Bytes&, const kovpack::BlockRecord&)> damage;
};

class ServiceDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
  }

  // The password cipher is always supplied, and archive.encrypt decides whether the service block
  // uses it. Only volume 0 is kept, since no volume size is set. Damage is applied in memory, so
  // the file on disk holds the damaged bytes from the start.
  std::string Write(const ServiceArchive& archive) {
    kovpack::PasswordCipher cipher("service password");
    kovpack::ArchiveOptions options;
    options.cipher = &cipher;
    kovpack::MemorySink sink;
    kovpack::ArchiveWriter writer(options, sink);
    kovpack::EntryInfo entry;
    entry.name = u"file.txt";
    writer.AddFile(entry, kovpack::StoredData(Text("file")));
    kovpack::ServiceInfo service;
    service.name = archive.name;
    service.encrypt = archive.encrypt;
    writer.AddService(service, archive.data);
    writer.Finish();
    Bytes bytes = sink.volumes.at(0);
    if (archive.damage)
      for (const kovpack::BlockRecord& block : writer.Layout())
        if (block.type == kovpack::SERVICE_BLOCK) archive.damage(bytes, block);
    return dir.Write("service.kov", bytes);
  }

  // Opens the archive with `password` in the options and stops at its service block.
  void OpenAtServiceBlock(ArchiveReader& reader, const std::string& path) {
    ASSERT_TRUE(reader.OpenArchive(path.c_str(), nullptr));
    ASSERT_GT(reader.FindBlock(SERVICE_BLOCK), 0);
  }

  // The data read into memory, or nothing when ReadServiceData says it is absent.
  std::optional<Bytes> ReadToMemory(const ServiceArchive& archive, const char* password = "") {
    // The password is copied into the options the reader is built with, and is empty by default.
    ExtractOptions options;
    std::strcpy(options.password, password);
    ArchiveReader reader(&options);
    std::string path = Write(archive);
    OpenAtServiceBlock(reader, path);
    GrowableArray<uint8_t> data;
    // Pre-filling with "old" shows whether a read replaced the contents, emptied them or left them
    // alone.
    data.Append(reinterpret_cast<const uint8_t*>("old"), 3);
    if (!ReadServiceData(reader, &data, nullptr)) {
      after = Bytes(data.begin(), data.end());
      return std::nullopt;
    }
    return Bytes(data.begin(), data.end());
  }

  Bytes after;  // what the array held after a failed read
  RecordingUiHost ui;
  TempFolder dir;
};

// A successful read replaces "old" entirely, because each expected value is exactly the data. This
// holds for stored, packed and encrypted blocks, and for both unpack versions of encrypted data.
// No line reaches the UI.
TEST_F(ServiceDataTest, StoredPackedAndEncryptedData) {
  const Bytes comment = Text(std::string(100, 'c'));
  const Bytes stream = Text(std::string(5000, 's') + "stream end");
  struct Case {
    const char* what;
    ServiceArchive archive;
    Bytes expected;
  };
  const Case cases[] = {
      {"stored", {"CMT", kovpack::StoredData(comment)}, comment},
      {"packed", {"STM", Packed(stream)}, stream},
      {"encrypted, version 29", {"ACL", Packed(stream, 29), true}, stream},
      {"encrypted, version 36", {"ACL", WithVersion(kovpack::StoredData(comment), 36), true}, comment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the error state so each case's exit code check covers only that case.
    ResetErrorState();
    EXPECT_EQ(ReadToMemory(c.archive, "service password"), c.expected);
    EXPECT_EQ(CurrentExitCode(), EXIT_OK);
  }
  EXPECT_TRUE(ui.lines.empty());
}

// Empty data counts as a success, since a failure would return nullopt, and the array still holds
// "old".
TEST_F(ServiceDataTest, EmptyDataLeavesTheArrayAlone) {
  EXPECT_EQ(ReadToMemory({"CMT", kovpack::StoredData(Bytes{})}), Text("old"));
}

// A 70000-byte packed stream goes into an open disk file with no memory array, and the file's
// bytes must equal the stream.
TEST_F(ServiceDataTest, IntoAnOpenFile) {
  const Bytes stream = Text(std::string(70000, 'f') + "tail");
  ArchiveReader reader;
  OpenAtServiceBlock(reader, Write({"STM", Packed(stream)}));
  std::string outputName = (dir / "stream.out").string();
  DiskFile output;
  ASSERT_TRUE(output.Create(outputName.c_str(), nullptr));
  EXPECT_TRUE(ReadServiceData(reader, nullptr, &output));
  ASSERT_TRUE(output.Close());
  std::ifstream in(outputName, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), stream);
}

// Absent data: damage sets exit code 3 (and empties the array when the data
// itself is damaged); what cannot be read at all sets none. No message either way.
TEST_F(ServiceDataTest, AbsentData) {
  const Bytes stream = Text(std::string(3000, 'x'));
  kovpack::PackedData newerMethod = kovpack::StoredData(stream);
  // Stored bytes labelled with method 0x36. The case table expects them to be treated as
  // unreadable: no exit code set and the array untouched.
  newerMethod.method = 0x36;
  struct Case {
    const char* what;
    ServiceArchive archive;
    const char* password;
    int exitCode;
    Bytes arrayAfter;
  };
  // The wrong password sets EXIT_CRC and empties the array, while a missing password leaves both
  // alone. A damaged header also sets EXIT_CRC but keeps "old", because the data itself is never
  // reached.
  const Case cases[] = {
      {"encrypted, no password known", {"ACL", Packed(stream), true}, "", EXIT_OK, Text("old")},
      {"encrypted, wrong password", {"ACL", Packed(stream), true}, "wrong", EXIT_CRC, {}},
      {"method 0x36", {"STM", newerMethod}, "", EXIT_OK, Text("old")},
      {"unpack version 37", {"STM", WithVersion(Packed(stream), 37)}, "", EXIT_OK, Text("old")},
      {"data CRC mismatch",
       {"STM", Packed(stream), false,
        [](Bytes& bytes, const kovpack::BlockRecord& block) { kovpack::damage::SetFileCrc(bytes, block, 1234); }},
       "", EXIT_CRC, {}},
      {"damaged header",
       {"STM", Packed(stream), false,
        [](Bytes& bytes, const kovpack::BlockRecord& block) { kovpack::damage::ChangeHeaderByte(bytes, block, 20); }},
       "", EXIT_CRC, Text("old")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetErrorState();
    // Clears the log so the empty-lines check sees only this case's output.
    ui.ClearLog();
    EXPECT_EQ(ReadToMemory(c.archive, c.password), std::nullopt);
    EXPECT_EQ(after, c.arrayAfter);
    // The damaged header is reported by the walk, not by the data reader.
    if (std::string(c.what) != "damaged header") EXPECT_TRUE(ui.lines.empty());
    EXPECT_EQ(CurrentExitCode(), c.exitCode);
  }
}

}  // namespace
