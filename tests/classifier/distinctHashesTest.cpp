#include "classifier/distinctHashes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace chaffsift {

namespace {

// Messages one after another through the same set, as training reads a
// folder: each take must give exactly that message's distinct hashes,
// sorted, whatever the messages before it held. Sizes cross the growth of
// the table, and the small range of values makes many repeats and
// collisions.
TEST(distinctHashes, eachTakeHoldsOnlyItsMessageSortedAndOnce) {
  distinctHashes set;
  std::uint32_t state = 12345;
  const auto nextHash = [&state](std::uint32_t range) {
    state = state * 1664525U + 1013904223U;
    return 1 + (state >> 8) % range;
  };
  const std::vector<std::pair<int, std::uint32_t>> messages = {
      {5, 3}, {3000, 900}, {40, 20}, {20000, 100000}, {1, 1}, {700, 5000},
  };
  for (const auto& [tokens, range] : messages) {
    std::set<std::uint32_t> expected;
    for (int i = 0; i < tokens; i++) {
      const std::uint32_t h = nextHash(range);
      set.add(h);
      expected.insert(h);
    }
    EXPECT_FALSE(set.empty());
    EXPECT_EQ(set.takeSorted(),
              std::vector<std::uint32_t>(expected.begin(), expected.end()))
        << tokens << " tokens";
    EXPECT_TRUE(set.empty());
  }
}

}  // namespace

}  // namespace chaffsift
