#include <gtest/gtest.h>

#include "support/strings.h"

namespace {

TEST(StrLengthN, StopsAtTheTerminatorOrTheLimit) {
  struct Case {
    const char* text;
    size_t n;
    size_t expected;
  } cases[] = {{"", 0, 0}, {"", 5, 0}, {"abc", 0, 0}, {"abc", 2, 2}, {"abc", 3, 3}, {"abc", 4, 3}, {"abc", 100, 3}};
  for (const Case& c : cases) EXPECT_EQ(StrLengthN(c.text, c.n), c.expected) << c.text << " " << c.n;
}

TEST(StrLengthN, ReadsNothingPastTheLimit) {
  // No terminator within the buffer: the limit alone ends the count (a read
  // past it would show under the sanitizers).
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(StrLengthN(unterminated, sizeof unterminated), 4u);
}

}  // namespace
