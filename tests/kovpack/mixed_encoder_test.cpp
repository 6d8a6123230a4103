// The packer's choice between the LZ coder and the PPM model: the smaller
// output wins per file (in a solid stream too), by default PPM only where it
// saves enough, either coder can be forced, and whatever is chosen decodes
// with the module's decoder.
#include "kovpack/mixed_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/filter_samples.h"
#include "helpers/lz_test_support.h"

namespace kovpack {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ", "setup ", "program ", "installs ", "files ", "into ", "a ",
                                       "folder ", "and ", "creates ", "shortcuts", ".\n", "; ", "0x10, "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const char* w = kWords[std::min(rng() % 14, rng() % 14)];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

// Copies of one random block with a byte in a hundred changed: after each change
// LZ goes on with a repeated distance, while the model must relearn every
// context that holds the changed byte. The bytes are any, or printable ones
// (which read as text).
Bytes MutatedCopies(size_t size, uint32_t seed, bool printable = false) {
  std::mt19937 rng(seed);
  auto next = [&] { return printable ? uint8_t(' ' + rng() % 95) : uint8_t(rng()); };
  Bytes block(4096);
  for (uint8_t& b : block) b = next();
  Bytes out;
  while (out.size() < size) {
    for (uint8_t b : block) out.push_back(rng() % 100 == 0 ? next() : b);
  }
  out.resize(size);
  return out;
}

size_t PackedSize(CoderChoice choice, const Bytes& data) {
  MixedEncoder encoder(choice, LzEncoder::kFastest);
  return encoder.EncodeFile(data, false).size();
}

TEST(MixedEncoder, EachFileGetsTheSmallerOfTheTwoCoders) {
  struct Case {
    const char* name;
    Bytes data;
    bool ppmExpected;
  };
  const Case cases[] = {
      {"text", Text(120000, 1), true},
      {"mutated copies", MutatedCopies(120000, 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t lz = PackedSize(CoderChoice::Lz, c.data);
    size_t ppm = PackedSize(CoderChoice::Ppm, c.data);
    MixedEncoder encoder(CoderChoice::Smaller, LzEncoder::kFastest);
    Bytes packed = encoder.EncodeFile(c.data, false);
    EXPECT_EQ(packed.size(), std::min(lz, ppm));
    EXPECT_EQ(encoder.ppmFiles(), c.ppmExpected ? 1u : 0u);
    EXPECT_EQ(encoder.lzFiles(), c.ppmExpected ? 0u : 1u);
    MemoryDecoder m;
    EXPECT_TRUE(m.Decode(packed, c.data.size(), false) == c.data);
  }
}

// By default PPM must save a byte for every 16 of the file, to be worth its
// slower decoding: varied text gets it, text that mostly repeats itself (LZ
// copies it nearly as well) stays with LZ, though PPM would be smaller.
TEST(MixedEncoder, DefaultTakesPpmOnlyWhereItSavesAByteInSixteen) {
  Bytes repeated;
  Bytes line = Text(3000, 41);
  for (int i = 0; i < 40; i++) {
    repeated.insert(repeated.end(), line.begin(), line.end());
    repeated.push_back(uint8_t('0' + i % 10));
  }
  struct Case {
    const char* name;
    Bytes data;
    bool ppmExpected;
  };
  const Case cases[] = {
      {"varied text", Text(120000, 1), true},
      {"repeated text", repeated, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t lz = PackedSize(CoderChoice::Lz, c.data);
    size_t ppm = PackedSize(CoderChoice::Ppm, c.data);
    MixedEncoder encoder(CoderChoice::Worthwhile, LzEncoder::kFastest);
    Bytes packed = encoder.EncodeFile(c.data, false);
    EXPECT_EQ(encoder.ppmFiles(), c.ppmExpected ? 1u : 0u);
    EXPECT_EQ(packed.size(), c.ppmExpected ? ppm : lz);
    EXPECT_EQ(PreferPpm(CoderChoice::Worthwhile, c.data.size(), lz, ppm), c.ppmExpected);
    EXPECT_TRUE(PreferPpm(CoderChoice::Smaller, c.data.size(), lz, ppm));
    MemoryDecoder m;
    EXPECT_TRUE(m.Decode(packed, c.data.size(), false) == c.data);
  }
}

TEST(MixedEncoder, ForcedCodersAndTheChoiceAloneAndSolid) {
  const Bytes files[] = {Text(50000, 11), MutatedCopies(50000, 12), Text(30000, 13)};
  struct Case {
    CoderChoice choice;
    bool solid;
    uint64_t lzFiles, ppmFiles;
  };
  const Case cases[] = {
      {CoderChoice::Smaller, false, 1, 2},
      {CoderChoice::Smaller, true, 1, 2},
      {CoderChoice::Lz, true, 3, 0},
      {CoderChoice::Ppm, false, 0, 3},
      {CoderChoice::Ppm, true, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.choice) << (c.solid ? " solid" : ""));
    MixedEncoder encoder(c.choice, LzEncoder::kFastest);
    MemoryDecoder m;
    bool streamStarted = false;
    for (const Bytes& file : files) {
      bool continueSolid = c.solid && streamStarted;
      streamStarted = true;
      Bytes packed = encoder.EncodeFile(file, continueSolid);
      EXPECT_TRUE(m.Decode(packed, file.size(), continueSolid) == file);
    }
    EXPECT_EQ(encoder.lzFiles(), c.lzFiles);
    EXPECT_EQ(encoder.ppmFiles(), c.ppmFiles);
  }
}

// With a restart allowance (the "ppm" method's), a text file that follows a
// PPM file stays with PPM unless LZ saves more than the allowance; the first
// file of a stream, a file after an LZ file and a binary file still get the
// smaller coder.
TEST(MixedEncoder, RestartAllowanceKeepsTheModelLearningOnText) {
  EXPECT_TRUE(PreferPpm(CoderChoice::Smaller, 100000, 20000, 24000, 4096));
  EXPECT_FALSE(PreferPpm(CoderChoice::Smaller, 100000, 20000, 24097, 4096));
  EXPECT_FALSE(PreferPpm(CoderChoice::Smaller, 100000, 20000, 20001));
  EXPECT_FALSE(PreferPpm(CoderChoice::Worthwhile, 100000, 20000, 20001, 4096));

  // Text, then mutated copies, which LZ codes smaller than PPM by less than
  // the whole PPM size, then text again.
  struct Case {
    const char* name;
    bool printableCopies;
    bool withAllowance;
    uint64_t ppmFiles;
  };
  const Case cases[] = {
      {"text, no allowance", true, false, 2},
      {"text", true, true, 3},
      {"binary", false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes files[] = {Text(50000, 21), MutatedCopies(50000, 22, c.printableCopies), Text(30000, 23)};
    ASSERT_EQ(LooksLikeText(files[1]), c.printableCopies);
    size_t lz = PackedSize(CoderChoice::Lz, files[1]);
    size_t ppm = PackedSize(CoderChoice::Ppm, files[1]);
    ASSERT_LT(lz, ppm);
    MixedEncoder encoder(CoderChoice::Smaller, LzEncoder::kFastest, DefaultPpmOptions(), c.withAllowance ? ppm : 0);
    MemoryDecoder m;
    for (size_t i = 0; i < std::size(files); i++) {
      Bytes packed = encoder.EncodeFile(files[i], i > 0);
      EXPECT_TRUE(m.Decode(packed, files[i].size(), i > 0) == files[i]) << "file " << i;
    }
    EXPECT_EQ(encoder.ppmFiles(), c.ppmFiles);
  }
}

// Only the smallest output ("ppm") takes the x86-64 filter, which the module
// interprets; best and lz keep to the filters it runs natively.
TEST(MixedEncoder, OnlyTheSmallestOutputTakesTheX64Filter) {
  const Bytes file = filter_samples::PortableExecutable(filter_samples::RipRelativeCode(100000, 7), 5000);
  for (CoderChoice choice : {CoderChoice::Worthwhile, CoderChoice::Lz, CoderChoice::Smaller}) {
    SCOPED_TRACE(int(choice));
    MixedEncoder encoder(choice, LzEncoder::kFastest);
    Bytes packed = encoder.EncodeFile(file, false);
    ASSERT_EQ(encoder.lz().lastFilters().size(), 1u);
    EXPECT_EQ(encoder.lz().lastFilters()[0].type == FilterType::X64, choice == CoderChoice::Smaller);
    MemoryDecoder m;
    EXPECT_TRUE(m.Decode(packed, file.size(), false) == file);
  }
}

// A solid stream whose files alternate between the coders: after an LZ file the
// PPM file starts with the LZ block end and a new model, after a PPM file the
// LZ file sends new tables, the executable goes through the x86 filter, and a
// file is judged where it stands in the stream: a copy of earlier random
// bytes, which neither coder shrinks on its own, is a short copy for LZ.
TEST(MixedEncoder, SolidStreamTakesTurnsBetweenTheCoders) {
  Bytes random(30000);
  std::mt19937 rng(37);
  for (uint8_t& b : random) b = uint8_t(rng());
  const Bytes files[] = {
      Text(60000, 31),
      filter_samples::PortableExecutable(filter_samples::Code(60000, 32), 20000),
      Text(40000, 36),
      MutatedCopies(40000, 33),
      Text(30000, 34),
      random,
      random,
      Text(20000, 35),
  };
  MixedEncoder encoder(CoderChoice::Smaller, LzEncoder::kFastest);
  MemoryDecoder m;
  std::vector<bool> coderWasPpm;
  for (size_t i = 0; i < std::size(files); i++) {
    uint64_t ppmBefore = encoder.ppmFiles();
    Bytes packed = encoder.EncodeFile(files[i], i > 0);
    coderWasPpm.push_back(encoder.ppmFiles() > ppmBefore);
    EXPECT_TRUE(m.Decode(packed, files[i].size(), i > 0) == files[i]) << "file " << i;
  }
  // Either coder may take the random bytes.
  EXPECT_EQ(coderWasPpm, (std::vector<bool>{true, false, true, false, true, coderWasPpm[5], false, true}));
  EXPECT_EQ(encoder.lz().filteredFiles(), 1u);
}

}  // namespace
}  // namespace kovpack
