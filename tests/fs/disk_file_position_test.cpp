/*
 * Checks that DiskFile's cached position always equals the system's for the same handle. One file
 * of 300 letters is put through a scripted list of reads, writes, seeks, truncations and a reopen.
 * After each step, Tell must equal platform::TellFile, and a one-byte Read must return the byte an
 * independent ifstream finds at that offset, or nothing at the end. The file then seeks back, so
 * the check does not move the position. A second test opens a FIFO read-write and expects every
 * Tell and Seek on it to fail.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fs/disk_file.h"
#include "helpers/temp_folder.h"
#include "platform/platform.h"

namespace {

using platform::SeekOrigin;

// Name indexes its array by these values, so both must list the operations in the same order.
enum class Op { Read, Write, Seek, Tell, Length, TruncateAt, Truncate, Reopen };
struct Step {
  Op op;
  int64_t value;
  SeekOrigin origin;
};

const char* Name(Op op) {
  static const char* const names[] = {"Read", "Write", "Seek", "Tell", "Length", "TruncateAt", "Truncate", "Reopen"};
  return names[int(op)];
}

}  // namespace

// The file remembers its position to spare system calls: after every kind of
// operation the position it reports, and where the next read starts, are the
// system's.
TEST(DiskFilePosition, AgreesWithTheSystemAfterEveryOperation) {
  TempFolder folder;
  std::string name = (folder / "data").string();
  std::string bytes;
  // 300 bytes cycling A to Z, so the byte at offset n is 'A' + n % 26.
  for (int i = 0; i < 300; i++) bytes += char('A' + i % 26);
  std::ofstream(name, std::ios::binary) << bytes;

  // Only agreement with the system is checked, whatever a step does, even a seek to -1 from the
  // start. Trace of the start: Read 10 leaves 10, Seek 5 from Current gives 15, Read 7 gives 22,
  // Seek -4 gives 18, and Seek -20 from End gives 280, after which Read 100 stops at 300.
  const Step steps[] = {
      {Op::Tell, 0, SeekOrigin::Begin},        {Op::Read, 10, SeekOrigin::Begin},
      {Op::Seek, 10, SeekOrigin::Begin},       {Op::Seek, 5, SeekOrigin::Current},
      {Op::Read, 7, SeekOrigin::Begin},        {Op::Seek, -4, SeekOrigin::Current},
      {Op::Seek, -20, SeekOrigin::End},        {Op::Read, 100, SeekOrigin::Begin},  // stops at the end
      {Op::Write, 9, SeekOrigin::Begin},       {Op::Seek, 100, SeekOrigin::Begin},
      {Op::Length, 0, SeekOrigin::Begin},      {Op::Write, 3, SeekOrigin::Begin},
      {Op::Seek, 0, SeekOrigin::End},          {Op::Seek, 50, SeekOrigin::Begin},
      {Op::Truncate, 0, SeekOrigin::Begin},    {Op::Seek, 60, SeekOrigin::Begin},
      {Op::TruncateAt, 40, SeekOrigin::Begin}, {Op::Read, 12, SeekOrigin::Begin},
      {Op::Seek, -1, SeekOrigin::Begin},       {Op::Read, 1, SeekOrigin::Begin},
      {Op::Reopen, 0, SeekOrigin::Begin},      {Op::Read, 2, SeekOrigin::Begin},
      {Op::Seek, 2, SeekOrigin::Begin},        {Op::Read, 5, SeekOrigin::Begin},
  };

  DiskFile file;
  file.reportErrors = false;
  ASSERT_TRUE(file.Open(name.c_str(), nullptr, true));
  char buffer[300];
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << index++ << ": " << Name(step.op) << " " << step.value);
    switch (step.op) {
      case Op::Read: file.Read(buffer, size_t(step.value)); break;
      case Op::Write: file.Write("0123456789", size_t(step.value)); break;
      case Op::Seek: file.Seek(step.value, step.origin); break;
      case Op::Tell: break;
      case Op::Length: EXPECT_EQ(file.FileLength(), int64_t(std::filesystem::file_size(name))); break;
      case Op::TruncateAt: file.TruncateAt(step.value); break;
      case Op::Truncate: file.Truncate(); break;
      case Op::Reopen:
        file.Close();
        ASSERT_TRUE(file.Open(name.c_str(), nullptr, true));
        break;
    }
    int64_t system = platform::TellFile(file.handle);
    ASSERT_EQ(file.Tell(), system);
    // The next byte read is the one at that position.
    char next = 0;
    std::ifstream in(name, std::ios::binary);
    in.seekg(system);
    bool atEnd = !in.get(next);
    char read = 0;
    EXPECT_EQ(file.Read(&read, 1), atEnd ? 0 : 1);
    if (!atEnd) EXPECT_EQ(read, next);
    // Undoes the byte consumed by the check, so the next step starts where the previous step left
    // the file.
    file.Seek(system);
  }
}

// A pipe has no position: seeking in it fails every time, also to where a
// file would stand.
TEST(DiskFilePosition, PipeNeverSeeks) {
  TempFolder folder;
  std::string name = (folder / "pipe").string();
  ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  DiskFile pipe;
  pipe.reportErrors = false;
  ASSERT_TRUE(pipe.Open(name.c_str(), nullptr, true));  // read and write: opening does not wait
  EXPECT_EQ(pipe.Tell(), -1);
  // The bytes written into the FIFO are read back through the same handle, since it is open both
  // ways.
  pipe.Write("abc", 3);
  char buffer[3];
  EXPECT_EQ(pipe.Read(buffer, 3), 3);
  EXPECT_FALSE(pipe.Seek(0));
  EXPECT_FALSE(pipe.Seek(3));
  EXPECT_EQ(pipe.Tell(), -1);
}
