#include "platform/crc32c.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace chaffsift {
namespace {

// Published CRC-32C values: the check value of "123456789" and the iSCSI
// examples of RFC 3720, B.4, which are long enough for the 8-byte steps.
TEST(crc32c, matchesThePublishedValues) {
  std::string ascending;
  for (int i = 0; i < 32; i++) {
    ascending += static_cast<char>(i);
  }
  const std::string descending(ascending.rbegin(), ascending.rend());
  // The processor's instruction, where there is one, and the tables.
  for (auto sum :
       {+[](std::string_view b, std::uint32_t p) { return crc32c(b, p); },
        +[](std::string_view b, std::uint32_t p) {
          return crc32cByTables(b, p);
        }}) {
    EXPECT_EQ(sum("", 0), 0u);
    EXPECT_EQ(sum("123456789", 0), 0xE3069283u);
    EXPECT_EQ(sum(std::string(32, '\0'), 0), 0x8A9136AAu);
    EXPECT_EQ(sum(std::string(32, '\xFF'), 0), 0x62A8AB43u);
    EXPECT_EQ(sum(ascending, 0), 0x46DD794Eu);
    EXPECT_EQ(sum(descending, 0), 0x113FDB5Cu);
    // Taken in two pieces, cut anywhere, the same.
    for (std::size_t cut = 0; cut <= ascending.size(); cut++) {
      EXPECT_EQ(sum(ascending.substr(cut), sum(ascending.substr(0, cut), 0)),
                0x46DD794Eu)
          << cut;
    }
  }
}

// n bytes of a linear congruential sequence from the seed.
std::string someBytes(std::size_t n, std::uint32_t x) {
  std::string bytes(n, '\0');
  for (char& c : bytes) {
    x = x * 1103515245U + 12345U;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Long parts are summed in three runs whose sums are joined: the same as
// the tables, at every length and start around the size where that begins.
TEST(crc32c, longPartsSumAsTheTablesDo) {
  const std::string bytes = someBytes(3 * 8192 + 100, 1);
  for (std::size_t start : {0, 1, 7}) {
    for (std::size_t n = 3 * 8192 - 9; n < bytes.size() - start; n += 5) {
      const std::string_view part(bytes.data() + start, n);
      ASSERT_EQ(crc32c(part, 0x12345678U), crc32cByTables(part, 0x12345678U))
          << start << ' ' << n;
    }
  }
  const std::string big(5 << 20, '\x5A');
  EXPECT_EQ(crc32c(big), crc32cByTables(big));
}

// Blocks summed four at once, or one by one where their size or number
// does not allow it, each as the tables sum it alone.
TEST(crc32c, eachBlockSumsAsTheTablesDo) {
  const std::string bytes = someBytes(9 * 128 + 40, 7);
  for (const std::size_t block : {128, 60, 8}) {
    for (const std::size_t n : {bytes.size(), 9 * block, 3 * block, block}) {
      const std::string_view part = std::string_view(bytes).substr(0, n);
      std::vector<std::uint32_t> sums((n + block - 1) / block + 1, 0xABCDu);
      crc32cOfBlocks(part, block, sums.data());
      for (std::size_t b = 0; b * block < n; b++) {
        ASSERT_EQ(sums[b], crc32cByTables(part.substr(b * block, block)))
            << block << ' ' << n << ' ' << b;
      }
      EXPECT_EQ(sums.back(), 0xABCDu) << "written past the blocks";
    }
  }
}

}  // namespace
}  // namespace chaffsift
