#include "charset/isoLatin1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace chaffsift {
namespace {

// The hex form is the one the tables are specified in, bit 7 of byte n
// standing for value 8n.
TEST(isoLatin1, letterTablesMatchTheirHexForm) {
  std::string alpha, upper;
  for (unsigned n = 0; n < 32; n++) {
    unsigned char a = 0, u = 0;
    for (unsigned bit = 0; bit < 8; bit++) {
      const unsigned char c = static_cast<unsigned char>(8 * n + bit);
      a = static_cast<unsigned char>(a | (isoalpha(c) ? 0x80 >> bit : 0));
      u = static_cast<unsigned char>(u | (isoupper(c) ? 0x80 >> bit : 0));
    }
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", a);
    alpha += buf;
    std::snprintf(buf, sizeof buf, "%02X", u);
    upper += buf;
  }
  EXPECT_EQ(alpha,
            "00000000000000007FFFFFE07FFFFFE00000000000000000FFFFFEFFFFFFFEFF");
  EXPECT_EQ(upper,
            "00000000000000007FFFFFE0000000000000000000000000FFFFFEFE00000000");
}

// Every byte whose small letter differs, as "41>61": the capitals A-Z,
// 0xC0-0xD6 and 0xD8-0xDE (ISO 8859-1), each plus 0x20; 0xD7 (the
// multiplication sign) and 0xDF (sharp s, no capital) stay.
TEST(isoLatin1, isoLowerChangesOnlyTheCapitals) {
  std::string want, got;
  char buf[8];
  for (unsigned c = 0; c < 256; c++) {
    const bool capital = (c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xD6) ||
                         (c >= 0xD8 && c <= 0xDE);
    if (capital) {
      std::snprintf(buf, sizeof buf, "%02X>%02X ", c, c + 0x20);
      want += buf;
    }
    const unsigned char lowered =
        static_cast<unsigned char>(isoLower(static_cast<char>(c)));
    if (lowered != c) {
      std::snprintf(buf, sizeof buf, "%02X>%02X ", c, lowered);
      got += buf;
    }
  }
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace chaffsift
