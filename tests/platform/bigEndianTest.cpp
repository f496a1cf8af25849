#include "platform/bigEndian.h"

#include <gtest/gtest.h>

#include <string>

namespace chaffsift {
namespace {

// Most significant byte first, whatever the host; bytes above 0x7F read
// back as they were, not sign-extended.
TEST(bigEndian, numbersGoMostSignificantByteFirst) {
  struct row {
    std::uint64_t value;
    std::size_t bytes;
    std::string want;
  };
  const row rows[] = {
      {0x01020304u, 4, std::string("\x01\x02\x03\x04", 4)},
      {0xFFFFFFFEu, 4, std::string("\xFF\xFF\xFF\xFE", 4)},
      {0x0102030405060708u, 8,
       std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {0x8000000000000080u, 8, std::string("\x80\0\0\0\0\0\0\x80", 8)},
      {0x1234u, 1, std::string("\x34", 1)},
      // The low bytes of a wider number, as many as asked for.
      {0x1122334455667788u, 4, std::string("\x55\x66\x77\x88", 4)},
      {0x1122334455667788u, 3, std::string("\x66\x77\x88", 3)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.want.size());
    std::string out = "head";
    appendBigEndian(out, r.value, r.bytes);
    EXPECT_EQ(out, "head" + r.want);
    EXPECT_EQ(decodeBigEndian(r.want.data(), r.bytes),
              r.value & (r.bytes == 8 ? ~0ull : (1ull << (8 * r.bytes)) - 1));
  }
}

}  // namespace
}  // namespace chaffsift
