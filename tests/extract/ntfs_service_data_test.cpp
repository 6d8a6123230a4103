// Security data and streams after an extracted entry: the stream-path rules,
// and what reaches the system calls (a recording stand-in, since neither Linux
// nor Wine's Unix-backed drives keep streams or security descriptors).
#include "extract/ntfs_service_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "errors/error_state.h"
#include "extract/extraction_driver.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/archive_writer.h"
#include "kovpack/damage.h"

namespace fs = std::filesystem;
using test_installer::FileInfo;
using test_installer::Stored;

namespace {

// Packs each UTF-16 unit as two bytes, low byte first, the form a stream name takes in an archive;
// u":s" becomes 3A 00 73 00.
std::vector<uint8_t> NameBytes(const std::u16string& name) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : name) {
    bytes.push_back(uint8_t(unit));
    bytes.push_back(uint8_t(unit >> 8));
  }
  return bytes;
}

// One MakeStreamPath case: the host entry's name, the stream name as units, whether it must be
// accepted, and the expected path, which is checked only on acceptance.
struct StreamPathCase {
  std::u16string host;
  std::u16string name;
  bool accepted;
  std::u16string path;
};

TEST(StreamPath, Rules) {
  // Capacity less the terminator and the 3 units of "ab:", so "ab:" + longest + terminator fills
  // the buffer exactly; host "x" becomes ".\\x:", one unit longer, so its cases drop one 'n'.
  const std::u16string longest(kStreamPathCapacity - 1 - 3, u'n');  // with ":" after "ab"
  const StreamPathCase cases[] = {
      {u"x", u":s", true, u".\\x:s"},  // never the drive x:
      {u"ab", u":s", true, u"ab:s"},
      {u"d\\f.txt", u":one:$DATA", true, u"d\\f.txt:one:$DATA"},
      {u"ab", u":s:$DATA", true, u"ab:$DATA"},  // "s:" reads as a drive
      {u"ab", u"s", false, u""},      // no colon
      {u"ab", u"", false, u""},       // no name at all
      {u"ab", u":..\\..\\evil", true, u"ab:evil"},
      {u"ab", u":c:\\evil", true, u"ab:evil"},
      {u"ab", u":\\\\server\\share\\evil", true, u"ab:evil"},
      {u"ab", u":a\\..\\..\\b", true, u"ab:b"},
      // The path with its terminator fills the buffer; one unit more does not fit.
      {u"ab", u":" + longest, true, u"ab:" + longest},
      {u"ab", u":" + longest + u"n", false, u""},
      {u"x", u":" + longest.substr(1), true, u".\\x:" + longest.substr(1)},
      {u"x", u":" + longest, false, u""},
  };
  for (const StreamPathCase& c : cases) {
    // Hosts are plain ASCII, so each unit narrows to one char; the name goes by its length, since
    // the long names would swamp the trace.
    SCOPED_TRACE(std::string(c.host.begin(), c.host.end()) + " + " + std::to_string(c.name.size()) + " units");
    std::vector<uint8_t> bytes = NameBytes(c.name);
    // Eight spare units past the capacity, so a path written beyond the limit still lands inside
    // the array; it starts as an empty string.
    WideChar path[kStreamPathCapacity + 8];
    path[0] = 0;
    bool accepted = MakeStreamPath(c.host.c_str(), bytes.data(), bytes.size(), path);
    ASSERT_EQ(accepted, c.accepted);
    if (accepted) EXPECT_EQ(std::u16string(path), c.path);
  }
  // An odd last byte is no unit.
  std::vector<uint8_t> odd = NameBytes(u":s");
  odd.push_back('t');
  // No spare room here: the buffer is exactly the capacity.
  WideChar path[kStreamPathCapacity];
  ASSERT_TRUE(MakeStreamPath(u"ab", odd.data(), odd.size(), path));
  EXPECT_EQ(std::u16string(path), u"ab:s");
}

// What the stand-in calls received.
struct Recorded {
  // One entry per stream-write call: host, built stream path, and a copy of the data bytes.
  std::vector<std::u16string> hosts, streamPaths;
  std::vector<std::string> streamData;
  // securityNames holds "wide" when the wide name was passed, else the narrow name; descriptors
  // keeps the first 8 bytes of each descriptor.
  std::vector<std::string> securityNames, descriptors;
  std::vector<uint32_t> securityParts;
  int privilegeRequests = 0;
  bool writeSucceeds = true, securitySucceeds = true, auditGranted = false;
};
Recorded recorded;

bool RecordStream(const WideChar* host, const WideChar* streamPath, const void* data, size_t size) {
  recorded.hosts.push_back(host);
  recorded.streamPaths.push_back(streamPath);
  recorded.streamData.emplace_back(static_cast<const char*>(data), size);
  return recorded.writeSucceeds;
}
// Counts each privilege request and grants it only when auditGranted is set, which decides whether
// the audit list is asked for.
bool RecordPrivileges() {
  recorded.privilegeRequests++;
  return recorded.auditGranted;
}
bool RecordSecurity(const char* name, const WideChar* wideName, const void* descriptor, uint32_t parts) {
  recorded.securityNames.push_back(wideName != nullptr ? "wide" : name);
  // The test descriptors are 8 bytes long.
  recorded.descriptors.emplace_back(static_cast<const char*>(descriptor), 8);
  recorded.securityParts.push_back(parts);
  return recorded.securitySucceeds;
}
// The stream writer, privilege request and security setter, in NtfsCalls field order; a test
// installs them with SetNtfsCallsForTest.
const NtfsCalls kRecordingCalls = {RecordStream, RecordPrivileges, RecordSecurity};

class NtfsServiceData : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    recorded = Recorded();
    fs::create_directory(destination);
  }
  void TearDown() override { SetNtfsCallsForTest(nullptr); }

  // Writes the archive to setup.bin, runs the extraction with the destination as current folder so
  // entries land there, and returns the exit code it left.
  int Extract(const kovpack::Bytes& archive) {
    fs::path path = folder / "setup.bin";
    test_installer::WriteFile(path, archive);
    CurrentFolderGuard current(destination);
    RunExtraction(path.c_str());
    return CurrentExitCode();
  }

  // A file with a security descriptor and two streams, one whose name lacks
  // its colon, and a folder with a stream.
  kovpack::Bytes Archive() {
    kovpack::MemorySink sink;
    kovpack::ArchiveWriter writer({}, sink);
    writer.AddFile(FileInfo("a.txt"), Stored("file"));
    writer.AddSecurity(Stored("DESCRIPT"));
    writer.AddStream(u":one", Stored("first stream"));
    // Built as a raw service block: the name bytes are "bad" in UTF-16 with no leading colon.
    kovpack::ServiceInfo noColon;  // the writer itself refuses such a name
    noColon.name = "STM";
    std::vector<uint8_t> bad = NameBytes(u"bad");
    noColon.headerData.assign(bad.begin(), bad.end());
    writer.AddService(noColon, Stored("never written"));
    writer.AddDirectory(FileInfo("d"));
    // The "..\\..\\" prefix must be dropped, leaving "two" on the folder.
    writer.AddStream(u":..\\..\\two", Stored("second stream"));
    writer.Finish();
    return sink.volumes[0];
  }

  TempFolder folder;
  fs::path destination = folder / "dest";
  RecordingUiHost ui;
};

TEST_F(NtfsServiceData, BlocksReachTheSystemCallsForTheEntryBeforeThem) {
  SetNtfsCallsForTest(&kRecordingCalls);
  EXPECT_EQ(Extract(Archive()), EXIT_CRC);  // the name without a colon
  ASSERT_EQ(recorded.streamPaths.size(), 2u);
  EXPECT_EQ(recorded.hosts[0], u"a.txt");
  EXPECT_EQ(recorded.streamPaths[0], u"a.txt:one");
  EXPECT_EQ(recorded.streamData[0], "first stream");
  EXPECT_EQ(recorded.hosts[1], u"d");
  EXPECT_EQ(recorded.streamPaths[1], u".\\d:two");  // one character: never the drive d:
  EXPECT_EQ(recorded.streamData[1], "second stream");
  ASSERT_EQ(recorded.securityParts.size(), 1u);
  EXPECT_EQ(recorded.securityNames[0], "a.txt");
  EXPECT_EQ(recorded.descriptors[0], "DESCRIPT");
  // Without the auditing privilege: owner, group and access list.
  EXPECT_EQ(recorded.securityParts[0], kSecurityOwner | kSecurityGroup | kSecurityAccessList);
  // Streams and descriptors make no files of their own: only the entries appear on disk.
  EXPECT_EQ(test_installer::ReadTree(destination),
            (std::vector<std::pair<std::string, std::string>>{{"a.txt", "file"}, {"d/", ""}}));
}

TEST_F(NtfsServiceData, AuditListWithThePrivilegeAndFailuresRecorded) {
  SetNtfsCallsForTest(&kRecordingCalls);
  recorded.auditGranted = true;
  recorded.securitySucceeds = false;
  recorded.writeSucceeds = false;
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer({}, sink);
  writer.AddFile(FileInfo("a.txt"), Stored("file"));
  writer.AddSecurity(Stored("DESCRIPT"));
  writer.Finish();
  EXPECT_EQ(Extract(sink.volumes[0]), EXIT_WARNING);  // rejected descriptor, nothing shown
  EXPECT_TRUE(ui.errorLines.empty());
  ASSERT_EQ(recorded.securityParts.size(), 1u);
  EXPECT_EQ(recorded.securityParts[0], kSecurityOwner | kSecurityGroup | kSecurityAccessList | kSecurityAuditList);

  // Clears the exit code of the first run; recorded keeps writeSucceeds false, so this stream
  // write fails with a create error naming the stream path.
  ResetProcessState();
  kovpack::MemorySink streamSink;
  kovpack::ArchiveWriter streamWriter({}, streamSink);
  streamWriter.AddFile(FileInfo("b.txt"), Stored("file"));
  streamWriter.AddStream(u":s", Stored("data"));
  streamWriter.Finish();
  EXPECT_EQ(Extract(streamSink.volumes[0]), EXIT_CREATE);
  ASSERT_EQ(ui.errorLines.size(), 1u);
  EXPECT_NE(ui.errorLines[0].find("b.txt:s"), std::string::npos) << ui.errorLines[0];
}

TEST_F(NtfsServiceData, BlocksAfterAnEntryNotExtractedAreNotApplied) {
  SetNtfsCallsForTest(&kRecordingCalls);
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer({}, sink);
  writer.AddFile(FileInfo("a.txt"), Stored("file"));
  writer.AddStream(u":s", Stored("data"));
  writer.AddSecurity(Stored("DESCRIPT"));
  writer.Finish();
  // A wrong CRC in the file block leaves a.txt unextracted, so neither block after it may reach
  // the calls.
  kovpack::damage::SetFileCrc(sink.volumes[0], writer.Layout()[1], 0x12345678);
  EXPECT_EQ(Extract(sink.volumes[0]), EXIT_CRC);
  EXPECT_TRUE(recorded.streamPaths.empty());
  EXPECT_TRUE(recorded.securityParts.empty());
}

TEST_F(NtfsServiceData, AUnicodeNameReachesTheCallsInItsWideForm) {
  SetNtfsCallsForTest(&kRecordingCalls);
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer({}, sink);
  // The name arrives as UTF-8 and reaches the stream call as UTF-16; the security call gets the
  // wide form, recorded as "wide".
  writer.AddFile(FileInfo("\xCF\x80.txt"), Stored("pi"));  // U+03C0
  writer.AddSecurity(Stored("DESCRIPT"));
  writer.AddStream(u":s", Stored("data"));
  writer.Finish();
  EXPECT_EQ(Extract(sink.volumes[0]), EXIT_OK);
  ASSERT_EQ(recorded.streamPaths.size(), 1u);
  EXPECT_EQ(recorded.hosts[0], u"\u03C0.txt");
  EXPECT_EQ(recorded.streamPaths[0], u"\u03C0.txt:s");
  ASSERT_EQ(recorded.securityNames.size(), 1u);
  EXPECT_EQ(recorded.securityNames[0], "wide");
}

TEST_F(NtfsServiceData, LinuxSkipsTheBlocksWithoutNotice) {
  EXPECT_EQ(Extract(Archive()), EXIT_OK);
  EXPECT_TRUE(ui.errorLines.empty());
  EXPECT_EQ(test_installer::ReadTree(destination),
            (std::vector<std::pair<std::string, std::string>>{{"a.txt", "file"}, {"d/", ""}}));
}

}  // namespace
