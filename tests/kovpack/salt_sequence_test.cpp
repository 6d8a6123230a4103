#include "kovpack/salt_sequence.h"

#include <gtest/gtest.h>

#include <set>

namespace kovpack {
namespace {

std::vector<Salt> Take(SaltSequence& salts, int count) {
  std::vector<Salt> taken;
  for (int i = 0; i < count; i++) taken.push_back(salts.Next());
  return taken;
}

// A seed gives the same salts every time, and each salt differs from the others
// and from those of another seed; random seeds differ from run to run.
TEST(SaltSequence, SeededSaltsRepeatAndDiffer) {
  SaltSequence first("release 1.0"), again("release 1.0"), other("release 1.1");
  std::vector<Salt> salts = Take(first, 1000);
  EXPECT_EQ(Take(again, 1000), salts);
  std::set<Salt> distinct(salts.begin(), salts.end());
  EXPECT_EQ(distinct.size(), salts.size());
  for (const Salt& salt : Take(other, 1000)) EXPECT_EQ(distinct.count(salt), 0u);

  SaltSequence randomOne = SaltSequence::Random(), randomTwo = SaltSequence::Random();
  EXPECT_NE(Take(randomOne, 4), Take(randomTwo, 4));
}

}  // namespace
}  // namespace kovpack
