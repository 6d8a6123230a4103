// The decoders' stream in memory: input handed out in the sizes asked for until
// it ends, output copied while it fits, and every written byte counted and
// checksummed whether it was kept or not.
#include "unpack/memory_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/crc32.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MemoryStream, InputComesInTheSizesAskedForThenEnds) {
  const Bytes input = {1, 2, 3, 4, 5, 6, 7};
  MemoryStream stream;
  stream.SetInput(input.data(), input.size());
  uint8_t buffer[4];
  struct Step {
    size_t asked;
    int got;
    Bytes bytes;
  } steps[] = {{4, 4, {1, 2, 3, 4}}, {0, 0, {}}, {4, 3, {5, 6, 7}}, {4, 0, {}}};
  for (const Step& step : steps) {
    ASSERT_EQ(stream.ReadPacked(buffer, step.asked), step.got);
    EXPECT_EQ(Bytes(buffer, buffer + step.got), step.bytes);
  }
  EXPECT_EQ(stream.packedBytesRead, input.size());
}

TEST(MemoryStream, OutputThatDoesNotFitIsDroppedButCountedAndChecksummed) {
  const std::string parts[] = {"abc", "defg", "hi"};
  struct Case {
    const char* name;
    size_t capacity;  // 0: no buffer
    std::string kept;
  } cases[] = {{"everything fits", 9, "abcdefghi"}, {"the second part does not", 5, "abchi"},
               {"no buffer", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer(9, '.');
    MemoryStream stream;
    stream.SetOutput(c.capacity > 0 ? reinterpret_cast<uint8_t*>(buffer.data()) : nullptr, c.capacity);
    for (const std::string& part : parts)
      stream.WriteUnpacked(reinterpret_cast<const uint8_t*>(part.data()), part.size());
    EXPECT_EQ(buffer.substr(0, c.kept.size()), c.kept);
    EXPECT_EQ(stream.unpackedBytesWritten, 9u);
    EXPECT_EQ(stream.unpackedCrc, Crc32(0xFFFFFFFF, "abcdefghi", 9));
  }
}

}  // namespace
