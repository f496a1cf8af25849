#include "charset/MBCSinterpreter.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "charset/Big5_MBCSdecoder.h"
#include "charset/EUC_MBCSdecoder.h"
#include "charset/Shift_JIS_MBCSdecoder.h"
#include "charset/Shift_JIS_MBCSinterpreter.h"
#include "charset/UCS_2_Unicode_MBCSdecoder.h"
#include "charset/UTF_8_Unicode_MBCSdecoder.h"
#include "charset/Unicode_MBCSinterpreter.h"
#include "support/cerrCapture.h"

namespace chaffsift {
namespace {

using namespace std::string_literals;

// The decoder and interpreter pairs of the reader and the Flash extractor,
// with the prefixes and suffixes their owners set.
struct pairings {
  EUC_MBCSdecoder euc;
  Big5_MBCSdecoder big5Decoder;
  UTF_8_Unicode_MBCSdecoder utf8;
  UCS_2_Unicode_MBCSdecoder ucs2{true};
  Shift_JIS_MBCSdecoder sjisDecoder;
  GB2312_MBCSinterpreter gb2312;
  Big5_MBCSinterpreter big5;
  KR_MBCSinterpreter kr;
  Unicode_MBCSinterpreter unicode;
  Unicode_MBCSinterpreter flashUnicode;
  Shift_JIS_MBCSinterpreter sjis;

  pairings() {
    gb2312.setDecoder(euc);
    gb2312.setPrefixSuffix(" ", " ");
    big5.setDecoder(big5Decoder);
    big5.setPrefixSuffix(" ", " ");
    kr.setDecoder(euc);
    unicode.setDecoder(utf8);
    unicode.setPrefixSuffix(" ", " ");
    flashUnicode.setDecoder(ucs2);
    sjis.setDecoder(sjisDecoder);
  }
};

// The table of worked renderings, exactly.
TEST(MBCSinterpreter, rendersTheWorkedExamples) {
  pairings p;
  struct row {
    MBCSinterpreter* interpreter;
    std::string bytes;
    std::string want;
  };
  const row rows[] = {
      {&p.gb2312, "\xB0\xA1\xB0\xA2", " GB2312-B0A1  GB2312-B0A2 "},
      {&p.big5, "\x41\xA4\x40\x42", "A Big5-A440 B"},
      {&p.kr, "\xB0\xA1\xB0\xA2\x20\xB0\xA1", "KR-B0A1KR-B0A2 KR-B0A1"},
      {&p.unicode, "\x43\xD0\x90\xD0\x91\x20\xE4\xB8\x80",
       "CUCS-410UCS-411  UCS-4E00 "},
      {&p.sjis, "\x82\xA0\xB1\xB2", " SJIS-82A0 SJIS-KB1SJIS-KB2"},
      {&p.sjis, "\xFD", "SJIS-KA9"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.want);
    EXPECT_EQ(r.interpreter->decodeLine(r.bytes), r.want);
  }
}

TEST(MBCSinterpreter, plainTextPassesThroughEveryPairing) {
  pairings p;
  MBCSinterpreter* const all[] = {&p.gb2312,  &p.big5,         &p.kr,
                                  &p.unicode, &p.flashUnicode, &p.sjis};
  for (MBCSinterpreter* interpreter : all) {
    SCOPED_TRACE(interpreter->name());
    EXPECT_EQ(interpreter->decodeLine(""), "");
  }
  const std::string ascii = "Buy now, 100% free!";
  MBCSinterpreter* const byteWise[] = {&p.gb2312, &p.big5, &p.kr, &p.unicode,
                                       &p.sjis};
  for (MBCSinterpreter* interpreter : byteWise) {
    SCOPED_TRACE(interpreter->name());
    EXPECT_EQ(interpreter->decodeLine(ascii), ascii);
  }
  // EUC hands out 0x80 to 0xA0 one by one: they stay ISO 8859-1 bytes.
  EXPECT_EQ(p.gb2312.decodeLine("\x80\x9F\xA0x"), "\x80\x9F\xA0x");
}

TEST(MBCSinterpreter, zeroCodeDoesNotEndTheLine) {
  pairings p;
  EXPECT_EQ(p.gb2312.decodeLine("a\0b"s), "a\0b"s);
  EXPECT_EQ(p.flashUnicode.decodeLine("\x00\x41\x00\x00\x00\x42"s), "A\0B"s);
}

TEST(MBCSinterpreter, decodingErrorEndsTheRenderedLine) {
  pairings p;
  EXPECT_EQ(p.unicode.decodeLine("ab\xD0\x90\xFE"
                                 "cd"),
            "abUCS-410");
  EXPECT_EQ(p.sjis.decodeLine("x\x82\x20y"), "x");
  // The next line starts cleanly.
  EXPECT_EQ(p.sjis.decodeLine("\x82\xA0"), " SJIS-82A0 ");
}

TEST(MBCSinterpreter, unicodeRangesDecidePrefixAndSuffix) {
  pairings p;
  struct row {
    const char* utf16;  // the code, big-endian
    const char* want;
  };
  const row rows[] = {
      {"\x00\xFF", "\xFF"},       {"\x01\x00", "UCS-100"},
      {"\x31\xFF", "UCS-31FF"},   {"\x32\x00", " UCS-3200 "},
      {"\x4E\x00", " UCS-4E00 "}, {"\xD7\xFF", " UCS-D7FF "},
      {"\xD8\x00", "UCS-D800"},   {"\xF8\xFF", "UCS-F8FF"},
      {"\xF9\x00", " UCS-F900 "}, {"\xFA\xFE", " UCS-FAFE "},
      {"\xFA\xFF", "UCS-FAFF"},   {"\xFF\xFF", "UCS-FFFF"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.want);
    EXPECT_EQ(p.flashUnicode.decodeLine(std::string(r.utf16, 2)), r.want);
  }
  // Above 0xFFFF: joined, hex without leading zeros.
  EXPECT_EQ(p.unicode.decodeLine("\xF0\x9F\x98\x80\xF0\x9F\x98\x81"),
            "UCS-1F600UCS-1F601");
}

TEST(MBCSinterpreter, shiftJisRangesDecidePrefixAndSuffix) {
  pairings p;
  struct row {
    const char* bytes;
    const char* want;
  };
  const row rows[] = {
      {"\xA0", "\xA0"},
      {"\xA1", "SJIS-KA1"},
      {"\xDF", "SJIS-KDF"},
      {"\x81\x40", " SJIS-8140 "},
      {"\x80\xFE\xFF", "\\TM..."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.want);
    EXPECT_EQ(p.sjis.decodeLine(r.bytes), r.want);
  }
}

TEST(MBCSinterpreter, ownerChosenPrefixAndSuffixSurroundTheWord) {
  pairings p;
  p.gb2312.setPrefixSuffix("<", ">");
  EXPECT_EQ(p.gb2312.decodeLine("x\xB0\xA1y"), "x<GB2312-B0A1>y");
  p.sjis.setPrefixSuffix("", "");
  EXPECT_EQ(p.sjis.decodeLine("\x82\xA0\x82\xA1"), "SJIS-82A0SJIS-82A1");
}

TEST(MBCSinterpreter, getNextDecodedCharRendersOneCharacterPerCall) {
  pairings p;
  const std::string line = "a\xB0\xA1";
  p.gb2312.setSource(line);
  EXPECT_EQ(p.gb2312.getNextDecodedChar(), "a");
  EXPECT_EQ(p.gb2312.getNextDecodedChar(), " GB2312-B0A1 ");
  EXPECT_EQ(p.gb2312.getNextDecodedChar(), "");
}

// Random bytes: every pairing reaches the end of the line (or an error that
// ends it) and renders no more than its longest word per byte.
TEST(MBCSinterpreter, damagedLinesAlwaysEnd) {
  std::string line;
  unsigned state = 4711;
  for (unsigned i = 0; i < 5000; i++) {
    state = state * 1103515245u + 12345u;
    line += static_cast<char>((state >> 16) & 0xFF);
  }
  pairings p;
  MBCSinterpreter* const all[] = {&p.gb2312,  &p.big5,         &p.kr,
                                  &p.unicode, &p.flashUnicode, &p.sjis};
  const cerrCapture quiet;
  for (MBCSinterpreter* interpreter : all) {
    SCOPED_TRACE(interpreter->name());
    // Each line starts at a different offset so that errors fall apart.
    for (std::size_t start = 0; start < 64; start++) {
      const std::string piece = line.substr(start);
      EXPECT_LE(interpreter->decodeLine(piece).size(), 16 * piece.size());
    }
  }
}

TEST(MBCSinterpreterDeathTest, interpretingWithoutADecoderStopsTheProgram) {
  GB2312_MBCSinterpreter gb2312;
  EXPECT_DEATH(gb2312.decodeLine("a"), "dp != nullptr");
}

}  // namespace
}  // namespace chaffsift
