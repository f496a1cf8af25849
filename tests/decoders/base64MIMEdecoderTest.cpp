#include "decoders/base64MIMEdecoder.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "partHarness.h"

namespace chaffsift {
namespace {

using namespace std::string_literals;

// want: the decoded bytes.
void checkRows(std::span<const decoderRow> rows) {
  checkDecoderRows<base64MIMEdecoder>(rows, decodedBytes);
}

// RFC 4648 test vectors and hand-worked groups.
TEST(base64MIMEdecoder, decodesGroupsOfFour) {
  const decoderRow rows[] = {
      {"SGVsbG8=\n", "Hello", ""},
      {"SGk=\n", "Hi", ""},
      {"QQ==\n", "A", ""},
      {"Zm9vYmFy\n", "foobar", ""},
      {"/+/+\n", "\xFF\xEF\xFE", ""},
      // A new group starts after one that ended in '='.
      {"SGk=SGk=\nQQ==\n", "HiHiA", ""},
      // '=' in the first two places counts as 0.
      {"=QAA\n", "\x01\x00\x00"s, ""},
      {"\n", "", ""},
      {"--b\n", "", ""},
  };
  checkRows(rows);
}

TEST(base64MIMEdecoder, whiteSpaceAndHighBytesAreSkippedSilently) {
  const decoderRow rows[] = {
      {"SGVsbG8gd29ybGQ=\n", "Hello world", ""},
      {"SGVs\nbG8g\nd29y\nbGQ=\n--b--\n", "Hello world", ""},
      {"S G\tVs bG8g\r\n\n  d29ybGQ=\r\n", "Hello world", ""},
      {"SGVsbG8g\xA0"
       "d29ybGQ=\n",
       "Hello world", ""},
  };
  checkRows(rows);
}

TEST(base64MIMEdecoder, damagedTextIsReportedAndDecodingGoesOn) {
  const decoderRow rows[] = {
      {"SGVs*bG8=\n", "Hello",
       "Illegal character '42' in Base64 input stream.\n"},
      {"S!Gk=\n", "Hi", "Illegal character '33' in Base64 input stream.\n"},
      {"SG-k=.\n", "Hi",
       "Illegal character '45' in Base64 input stream.\n"
       "Illegal character '46' in Base64 input stream.\n"},
      // The group cut short produces nothing.
      {"SGk=QQ\n", "Hi", "Unexpected end of file in Base64 decoding.\n"},
      {"SGk=Q\n--b\n", "Hi", "Unexpected end of file in Base64 decoding.\n"},
  };
  checkRows(rows);
}

TEST(base64MIMEdecoder, endOfDataIsReportedOnce) {
  partHarness h("QQ\n");
  base64MIMEdecoder d;
  h.attach(d);
  EXPECT_LT(d.getDecodedChar(), 0);
  EXPECT_LT(d.getDecodedChar(), 0);
  EXPECT_EQ(drainDiagnostics(), "Unexpected end of file in Base64 decoding.\n");
  EXPECT_EQ(d.getDecodeErrors(), 1);
}

}  // namespace
}  // namespace chaffsift
