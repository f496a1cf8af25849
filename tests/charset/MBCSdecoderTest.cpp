#include "charset/MBCSdecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "charset/Big5_MBCSdecoder.h"
#include "charset/EUC_MBCSdecoder.h"
#include "charset/Shift_JIS_MBCSdecoder.h"
#include "charset/UCS_2_Unicode_MBCSdecoder.h"
#include "charset/UTF_16_Unicode_MBCSdecoder.h"
#include "charset/UTF_8_Unicode_MBCSdecoder.h"
#include "settings/decoderMessageLimit.h"
#include "settings/settings.h"
#include "support/cerrCapture.h"

namespace chaffsift {
namespace {

using namespace std::string_literals;

// The codes of one line in upper-case hex up to the first -1: "B0A1 end".
std::string decodeAll(MBCSdecoder& d, const std::string& line) {
  d.setSource(line);
  std::string out;
  char buf[16];
  // A sound decoder ends every line; the bound only keeps a broken one from
  // hanging the test.
  for (unsigned i = 0; i <= line.size() + 4; i++) {
    const int c = d.getNextDecodedChar();
    if (c == -1) {
      return out + "end";
    }
    std::snprintf(buf, sizeof buf, "%X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out + "no end";
}

struct decodeRow {
  MBCSdecoder* decoder;
  std::string bytes;
  const char* wantCodes;
  const char* wantErr;  // with --verbose
};

void checkRows(const decodeRow* begin, const decodeRow* end) {
  for (const decodeRow* r = begin; r != end; ++r) {
    SCOPED_TRACE(r->decoder->name() + ": " + r->wantCodes);
    cerrCapture err;
    EXPECT_EQ(decodeAll(*r->decoder, r->bytes), r->wantCodes);
    // Each row stands for a part of its own.
    endDecoderMessagePart();
    EXPECT_EQ(err.text(), r->wantErr);
  }
}

// Rows from the byte sequences worked out by hand for each encoding.
TEST(MBCSdecoder, decodesEachEncodingsByteSequences) {
  settingGuard<bool> loud(verbose, true);
  EUC_MBCSdecoder euc;
  Big5_MBCSdecoder big5;
  Shift_JIS_MBCSdecoder sjis;
  UCS_2_Unicode_MBCSdecoder ucs2be(true);
  UCS_2_Unicode_MBCSdecoder ucs2le(false);
  UTF_8_Unicode_MBCSdecoder utf8;
  UTF_16_Unicode_MBCSdecoder utf16be(true);
  UTF_16_Unicode_MBCSdecoder utf16le(false);
  const decodeRow rows[] = {
      {&euc, ""s, "end", ""},
      {&euc, "\xB0\xA1"s, "B0A1 end", ""},
      {&euc, "A\xA0\xFF"s, "41 A0 FF end", ""},
      {&euc, "\xA1\x80\xFE\xFF"s, "A180 FEFF end", ""},
      {&euc, "\xB0"s, "end",
       "EUC_MBCSdecoder: Premature end of line in two byte character.\n"},
      {&euc, "\xB0\x41x"s, "B0 end",
       "EUC_MBCSdecoder: Invalid second byte: 0x41 in two byte character.\n"},
      {&euc, "\xB0\x09"s, "B0 end",
       "EUC_MBCSdecoder: Invalid second byte: 0x9 in two byte character.\n"},
      {&big5, ""s, "end", ""},
      {&big5, "\xA4\x40"s, "A440 end", ""},
      {&big5, "\x81\x0A"s, "810A end", ""},
      {&big5, "A\x80\xFF"s, "41 80FF end", ""},
      {&big5, "\xA4"s, "end",
       "Big5_MBCSdecoder: Premature end of line in two byte character.\n"},
      {&sjis, ""s, "end", ""},
      {&sjis, "\x82\xA0"s, "82A0 end", ""},
      {&sjis, "\x81\x40\x9F\x7E\xE0\x80\xFC\xFC"s, "8140 9F7E E080 FCFC end",
       ""},
      {&sjis, "\x80"s, "5C end", ""},
      {&sjis, "\xFD"s, "A9 end", ""},
      {&sjis, "\xFE"s, "54 4D end", ""},
      {&sjis, "\xFF"s, "2E 2E 2E end", ""},
      {&sjis, "\xB1\xA0\xDF"s, "B1 A0 DF end", ""},
      {&sjis, "\x82\x20\x41"s, "end",
       "Shift_JIS_MBCSdecoder: Invalid second byte in two byte character.\n"},
      {&sjis, "\x9F\x7F"s, "end",
       "Shift_JIS_MBCSdecoder: Invalid second byte in two byte character.\n"},
      {&sjis, "\xFC\xFD"s, "end",
       "Shift_JIS_MBCSdecoder: Invalid second byte in two byte character.\n"},
      {&sjis, "\x82"s, "end",
       "Shift_JIS_MBCSdecoder: Premature end of line in two byte "
       "character.\n"},
      {&ucs2be, ""s, "end", ""},
      {&ucs2be, "\x30\x42"s, "3042 end", ""},
      {&ucs2le, "\x30\x42"s, "4230 end", ""},
      {&ucs2be, "\xD8\x3D"s, "D83D end", ""},
      {&ucs2be, "\x30\x42\x30"s, "3042 end",
       "UCS_2_Unicode_MBCSdecoder: Premature end of line in two byte "
       "character.\n"},
      {&utf8, ""s, "end", ""},
      {&utf8, "\xE3\x81\x82"s, "3042 end", ""},
      {&utf8, "\xC3"s, "end",
       "UTF_8_Unicode_MBCSdecoder: Premature end of line in UTF-8 "
       "character.\n"},
      {&utf8, "\x80"s, "0 end", ""},
      {&utf8, "\xBF"s, "3F end", ""},
      {&utf8, "\xC3\x28"s, "E8 end",
       "UTF_8_Unicode_MBCSdecoder: Bad byte 1--n signature in UTF-8 encoded "
       "sequence\n"},
      {&utf8, "\xF0\x9F\x98\x80"s, "1F600 end", ""},
      {&utf8, "\xF8\x88\x80\x80\x80"s, "200000 end", ""},
      {&utf8, "\xFD\xBF\xBF\xBF\xBF\xBF"s, "7FFFFFFF end", ""},
      {&utf8, "\xFE"s, "end",
       "UTF_8_Unicode_MBCSdecoder: Invalid first byte in UTF-8 encoded "
       "string\n"},
      {&utf8, "a\xFF"s, "61 end",
       "UTF_8_Unicode_MBCSdecoder: Invalid first byte in UTF-8 encoded "
       "string\n"},
      {&utf16be, ""s, "end", ""},
      {&utf16be, "\xD8\x3D\xDE\x00"s, "1F600 end", ""},
      {&utf16be, "\xD8\x00\xDC\x00"s, "10000 end", ""},
      {&utf16be, "\xDB\xFF\xDF\xFF"s, "10FFFF end", ""},
      {&utf16le, "\x3D\xD8\x00\xDE"s, "1F600 end", ""},
      {&utf16be, "\x00\x41\xD7\xFF\xE0\x00"s, "41 D7FF E000 end", ""},
      {&utf16be, "\xDC\x00"s, "end",
       "UTF_16_Unicode_MBCSdecoder: Invalid first word surrogate in UTF-16 "
       "encoded string.\n"},
      {&utf16be, "\xD8\x00\x00\x41"s, "end",
       "UTF_16_Unicode_MBCSdecoder: Invalid second word surrogate in UTF-16 "
       "encoded string.\n"},
      {&utf16be, "\x00"s, "end",
       "UTF_16_Unicode_MBCSdecoder: Premature end of line in UTF-16 "
       "character.\n"},
      {&utf16be, "\xD8\x00"s, "end",
       "UTF_16_Unicode_MBCSdecoder: Premature end of line in UTF-16 two word "
       "character.\n"},
      {&utf16be, "\xD8\x00\xDC"s, "end",
       "UTF_16_Unicode_MBCSdecoder: Premature end of line in UTF-16 "
       "character.\n"
       "UTF_16_Unicode_MBCSdecoder: Premature end of line in UTF-16 two word "
       "character.\n"},
  };
  checkRows(std::begin(rows), std::end(rows));
}

TEST(MBCSdecoder, onlyTheUtf8SignatureReportIgnoresVerbose) {
  settingGuard<bool> quiet(verbose, false);
  EUC_MBCSdecoder euc;
  Big5_MBCSdecoder big5;
  Shift_JIS_MBCSdecoder sjis;
  UCS_2_Unicode_MBCSdecoder ucs2(true);
  UTF_8_Unicode_MBCSdecoder utf8;
  UTF_16_Unicode_MBCSdecoder utf16(true);
  const decodeRow rows[] = {
      {&euc, "\xB0"s, "end", ""},
      {&euc, "\xB0\x41x"s, "B0 end", ""},
      {&big5, "\xA4"s, "end", ""},
      {&sjis, "\x82\x20"s, "end", ""},
      {&ucs2, "\x30"s, "end", ""},
      {&utf8, "\xFE"s, "end", ""},
      {&utf8, "\xE3\x81"s, "end", ""},
      {&utf16, "\xD8\x00\xDC"s, "end", ""},
      {&utf16, "\xDC\x00"s, "end", ""},
      {&utf8, "\xE3\x41\x82"s, "3042 end",
       "UTF_8_Unicode_MBCSdecoder: Bad byte 1--n signature in UTF-8 encoded "
       "sequence\n"},
  };
  checkRows(std::begin(rows), std::end(rows));
}

TEST(MBCSdecoder, readsByteGroupsMostSignificantFirst) {
  EUC_MBCSdecoder d;
  const std::string line = "\x41\x42\x43\x44\x45";
  d.setSource(line);
  EXPECT_EQ(d.getNext2Bytes(), 0x4142);
  EXPECT_EQ(d.getNext2Bytes(), 0x4344);
  // One byte left: the group fails, and the byte it read stays consumed.
  EXPECT_EQ(d.getNext3Bytes(), -1);
  EXPECT_EQ(d.getNextEncodedByte(), -1);
  EXPECT_EQ(d.getNextEncodedByte(), -1);

  const std::string high = "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFE";
  d.setSource(high);
  EXPECT_EQ(d.getNext4Bytes(), 0x7FFFFFFF);
  // Top bit set: the value wraps to a negative int instead of overflowing.
  EXPECT_EQ(d.getNext4Bytes(), -2);
}

TEST(MBCSdecoder, discardLineEndsTheLineAfterPendingCharacters) {
  EUC_MBCSdecoder euc;
  const std::string abc = "abc";
  euc.setSource(abc);
  EXPECT_EQ(euc.getNextDecodedChar(), 'a');
  euc.discardLine();
  EXPECT_EQ(euc.getNextDecodedChar(), -1);

  Shift_JIS_MBCSdecoder sjis;
  const std::string dots =
      "\xFF"
      "abc";
  sjis.setSource(dots);
  EXPECT_EQ(sjis.getNextDecodedChar(), '.');
  sjis.discardLine();
  EXPECT_EQ(sjis.getNextDecodedChar(), '.');
  EXPECT_EQ(sjis.getNextDecodedChar(), '.');
  EXPECT_EQ(sjis.getNextDecodedChar(), -1);
}

TEST(MBCSdecoder, shiftJisPendingCharactersOutliveANewSource) {
  Shift_JIS_MBCSdecoder sjis;
  const std::string tm = "\xFE";
  sjis.setSource(tm);
  EXPECT_EQ(sjis.getNextDecodedChar(), 'T');
  const std::string next = "A";
  EXPECT_EQ(decodeAll(sjis, next), "4D 41 end");
}

TEST(MBCSdecoder, byteOrderCanBeChangedLater) {
  UCS_2_Unicode_MBCSdecoder ucs2(true);
  ucs2.setBigEndian(false);
  EXPECT_EQ(decodeAll(ucs2, "\x30\x42"), "4230 end");
  UTF_16_Unicode_MBCSdecoder utf16(false);
  utf16.setBigEndian(true);
  EXPECT_EQ(decodeAll(utf16, "\xD8\x3D\xDE\x00"s), "1F600 end");
}

TEST(MBCSdecoderDeathTest, byteGroupsOutsideOneToFourStopTheProgram) {
  EUC_MBCSdecoder d;
  const std::string line = "abcdef";
  d.setSource(line);
  EXPECT_DEATH(d.getNextNBytes(0), "n >= 1");
  EXPECT_DEATH(d.getNextNBytes(5), "n <= 4");
}

}  // namespace
}  // namespace chaffsift
