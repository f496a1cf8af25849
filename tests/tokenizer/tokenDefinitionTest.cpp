#include "tokenizer/tokenDefinition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace chaffsift {
namespace {

// The members of a class as text, ranges joined: "2D 30-39".
std::string members(const bool (&cls)[numTokenChars]) {
  std::string out;
  char buf[16];
  for (unsigned c = 0; c < numTokenChars; c++) {
    if (!cls[c]) {
      continue;
    }
    unsigned last = c;
    while (last + 1 < numTokenChars && cls[last + 1]) {
      last++;
    }
    if (last == c) {
      std::snprintf(buf, sizeof buf, "%02X ", c);
    } else {
      std::snprintf(buf, sizeof buf, "%02X-%02X ", c, last);
    }
    out += buf;
    c = last;
  }
  return out;
}

TEST(tokenDefinition, isoDefaultsMatchTheLatin1Classes) {
  tokenDefinition d;
  d.setISO_8859defaults(1, 64);
  // $ ' - digits A-Z a-z, then the Latin-1 letters without 0xD7 and 0xF7.
  EXPECT_EQ(members(d.tokenChar),
            "24 27 2D 30-39 41-5A 61-7A C0-D6 D8-F6 F8-FF ");
  EXPECT_EQ(members(d.numericChar), "2D 30-39 ");
  EXPECT_EQ(members(d.trimChar), "27 2D ");
  EXPECT_EQ(d.minLength, 1u);
  EXPECT_EQ(d.maxLength, 64u);
}

TEST(tokenDefinition, asciiDefaultsMatchTheByteStreamClasses) {
  tokenDefinition d;
  d.setUS_ASCIIdefaults(5, 64);
  EXPECT_EQ(members(d.tokenChar), "30-39 41-5A 5F 61-7A ");
  EXPECT_EQ(members(d.numericChar), "2D 30-39 5F ");
  EXPECT_EQ(members(d.trimChar), "27 2D ");
  EXPECT_EQ(d.minLength, 5u);
}

TEST(tokenDefinition, zeroLeavesALengthLimitAlone) {
  tokenDefinition d;
  d.clear();
  EXPECT_EQ(members(d.tokenChar), "");
  d.setLengthLimits(0, 30);
  EXPECT_EQ(d.minLength, 1u);
  EXPECT_EQ(d.maxLength, 30u);
  d.setLengthLimits(0, 0);
  EXPECT_EQ(d.maxLength, 30u);
  d.setISO_8859defaults(0, 0);
  EXPECT_EQ(d.minLength, 1u);
  EXPECT_EQ(d.maxLength, 65535u);
}

}  // namespace
}  // namespace chaffsift
