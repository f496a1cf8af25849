#include "decoders/quotedPrintableMIMEdecoder.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "partHarness.h"

namespace chaffsift {
namespace {

using namespace std::string_literals;

// want: the decoded lines, each in brackets.
void checkRows(std::span<const decoderRow> rows) {
  checkDecoderRows<quotedPrintableMIMEdecoder>(
      rows, [](MIMEdecoder& d) { return decodedLines(d); });
}

// Hand-worked from RFC 2045, section 6.7.
TEST(quotedPrintableMIMEdecoder, decodesEscapesAndKeepsOtherBytes) {
  const decoderRow rows[] = {
      {"caf=E9\n", "[caf\xE9]", ""},
      {"caf=e9\n", "[caf\xE9]", ""},
      {"caf\xE9\n", "[caf\xE9]", ""},
      {"=46rom here\n", "[From here]", ""},
      {"=3D=00=FF=0D=0A!\n", "[=\x00\xFF][!]"s, ""},
      {"trailing  \n\nx\n--b\n", "[trailing  ][][x]", ""},
      {"a\r\nb\r\n", "[a][b]", ""},
      {"", "", ""},
  };
  checkRows(rows);
}

TEST(quotedPrintableMIMEdecoder, softLineBreaksJoinRawLines) {
  const decoderRow rows[] = {
      {"ab=\ncd\n", "[abcd]", ""},
      {"ab=  \ncd\n", "[abcd]", ""},
      {"ab=\t \ncd\n", "[abcd]", ""},
      {"ab= x\ncd\n", "[abcd]",
       "Invalid character 'x' after soft line break in Quoted-Printable MIME "
       "part.\n"},
      {"ab= xy \ncd\n", "[abcd]",
       "Invalid character 'x' after soft line break in Quoted-Printable MIME "
       "part.\n"
       "Invalid character 'y' after soft line break in Quoted-Printable MIME "
       "part.\n"},
      {"ab=\n=\ncd\n", "[abcd]", ""},
      {"end=\n--b\n", "[end]", ""},
      // A file with CR LF line ends.
      {"ab=\r\ncd\r\n", "[abcd]", ""},
      {"ab= \r\ncd\r\n", "[abcd]", ""},
  };
  checkRows(rows);
}

TEST(quotedPrintableMIMEdecoder, invalidEscapeIsKeptAsText) {
  const decoderRow rows[] = {
      {"a=G1b\n", "[a=G1b]",
       "Invalid escape sequence '=G1' in Quoted-Printable MIME part.\n"},
      {"a=1Gb\n", "[a=1Gb]",
       "Invalid escape sequence '=1G' in Quoted-Printable MIME part.\n"},
      // The second character kept raw does not start another escape.
      {"=x=41\n", "[=x=41]",
       "Invalid escape sequence '=x=' in Quoted-Printable MIME part.\n"},
      // Cut short by the line end: the line still ends there.
      {"a=4\nb\n", "[a=4][b]",
       "Invalid escape sequence '=4' in Quoted-Printable MIME part.\n"},
      {"a=\rb\n", "[a=][b]",
       "Invalid escape sequence '=\rb' in Quoted-Printable MIME part.\n"},
  };
  checkRows(rows);
}

TEST(quotedPrintableMIMEdecoder, hexToNybbleTakesBothCases) {
  struct row {
    int c;
    int want;
  };
  const row rows[] = {
      {'0', 0},  {'9', 9},  {'A', 10},  {'F', 15}, {'a', 10},
      {'f', 15}, {'/', -1}, {':', -1},  {'@', -1}, {'G', -1},
      {'`', -1}, {'g', -1}, {'\n', -1}, {-1, -1},  {0xC1, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.c);
    EXPECT_EQ(quotedPrintableMIMEdecoder::hex_to_nybble(r.c), r.want);
  }
}

TEST(quotedPrintableMIMEdecoder, rawCharactersComeWithALineFeedPerLine) {
  partHarness h("a=\n\nb\n");
  quotedPrintableMIMEdecoder d;
  h.attach(d);
  std::string got;
  for (int c = d.getNextChar(); c >= 0; c = d.getNextChar()) {
    got += static_cast<char>(c);
  }
  EXPECT_EQ(got, "a=\n\nb\n");
}

}  // namespace
}  // namespace chaffsift
