#include "application/flashStream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "flashTestSupport.h"
#include "settings/settings.h"

namespace chaffsift {
namespace {

using namespace test;

// flashStream leaves the meaning of tags to subclasses; this one has none.
class bareFlashStream : public flashStream {
 public:
  std::string name() const override { return "bare"; }
  bool nextString(std::string&) override { return false; }
};
using streamFromBytes = fromBytes<bareFlashStream>;

TEST(flashStream, getBitsReadsMostSignificantFirstAcrossBytes) {
  // 1011 0011 0101 1100 read as 3, 7 and 6 bits, by hand: 101, 1001101,
  // 011100; the same first three bits signed are -3.
  streamFromBytes unsignedRead("\xB3\x5C");
  EXPECT_EQ(unsignedRead.getBits(3), 5u);
  EXPECT_EQ(unsignedRead.getBits(7), 77u);
  EXPECT_EQ(unsignedRead.getBits(6), 28u);
  EXPECT_EQ(unsignedRead.consumed(), 2u);

  streamFromBytes signedRead("\xB3\x5C");
  EXPECT_EQ(signedRead.getSignedBits(3), -3);
  EXPECT_EQ(signedRead.getSignedBits(7), -51);  // 1001101 = 77 - 128
  EXPECT_EQ(signedRead.getSignedBits(6), 28);
}

TEST(flashStream, getBitsWidthLimits) {
  streamFromBytes s(std::string(8, '\xFF'));
  EXPECT_EQ(s.getBits(0), 0u);
  EXPECT_EQ(s.getSignedBits(0), 0);
  EXPECT_EQ(s.consumed(), 0u);  // width 0 reads nothing
  EXPECT_EQ(s.getBits(31), 0x7FFFFFFFu);
  EXPECT_EQ(s.getSignedBits(31), -1);  // bits 31-61
  EXPECT_EQ(s.getSignedBits(2), -1);   // bits 62-63
  EXPECT_FALSE(s.isEOF());
  s.initBits();
  EXPECT_EQ(s.getBits(1), 1u);  // reads a fresh byte: the end of data
  EXPECT_TRUE(s.isEOF());
}

TEST(flashStream, widthsAbove31AreReadAndDropped) {
  // 40 bits are five bytes; the sixth byte comes next, whole.
  streamFromBytes s("\xFF\xFF\xFF\xFF\xFF\x5A");
  EXPECT_EQ(s.getBits(40), 0u);
  EXPECT_EQ(s.consumed(), 5u);
  EXPECT_EQ(s.getBits(8), 0x5Au);

  streamFromBytes t(std::string(40, '\xFF'));
  EXPECT_EQ(t.getSignedBits(255), 0);
  EXPECT_EQ(t.consumed(), 32u);  // 255 bits end inside the 32nd byte
  EXPECT_FALSE(t.isEOF());
}

TEST(flashStream, initBitsStartsTheNextFieldAtAByteBoundary) {
  streamFromBytes s("\xC0\x80");
  EXPECT_EQ(s.getBits(1), 1u);
  s.initBits();
  EXPECT_EQ(s.getBits(1), 1u);  // top bit of the second byte, not the first
  EXPECT_EQ(s.consumed(), 2u);
}

TEST(flashStream, getRectReadsFourSignedFieldsAndSkipsTheRestOfTheByte) {
  streamFromBytes s(rectOf(15, -20, 11000, 0, -8000) + "\x42");
  flashStream::rect r;
  s.getRect(&r);
  EXPECT_EQ(r.xMin, -20);
  EXPECT_EQ(r.xMax, 11000);
  EXPECT_EQ(r.yMin, 0);
  EXPECT_EQ(r.yMax, -8000);
  EXPECT_EQ(s.get8(), 0x42);
}

TEST(flashStream, getMatrixDefaultsAndFullForm) {
  streamFromBytes plain(identityMatrix());
  flashStream::matrix m;
  m.rotateSkew0 = 7;
  plain.getMatrix(&m);
  EXPECT_EQ(m.scaleX, 0x10000);
  EXPECT_EQ(m.scaleY, 0x10000);
  EXPECT_EQ(m.rotateSkew0, 0);
  EXPECT_EQ(m.rotateSkew1, 0);
  EXPECT_EQ(m.translateX, 0);
  EXPECT_EQ(m.translateY, 0);
  EXPECT_EQ(plain.consumed(), 1u);

  bitWriter w;
  w.put(1, 1).put(19, 5).put(0x20000, 19).put(-0x8000, 19);  // scale
  w.put(1, 1).put(4, 5).put(3, 4).put(-3, 4);                // rotate
  w.put(12, 5).put(-200, 12).put(1000, 12);                  // translate
  streamFromBytes full(w.bytes() + "\x42");
  full.getMatrix(&m);
  EXPECT_EQ(m.scaleX, 0x20000);
  EXPECT_EQ(m.scaleY, -0x8000);
  EXPECT_EQ(m.rotateSkew0, 3);
  EXPECT_EQ(m.rotateSkew1, -3);
  EXPECT_EQ(m.translateX, -200);
  EXPECT_EQ(m.translateY, 1000);
  EXPECT_EQ(full.get8(), 0x42);
}

TEST(flashStream, readHeaderAndDescribe) {
  // Frame rate 0x1855 / 256 = 24.33203125, five significant digits.
  const std::string header = "FWS" + u8(7) + u32(1234) +
                             rectOf(15, 0, 11000, -5, 8000) + u16(0x1855) +
                             u16(42);
  streamFromBytes s(header + endTag());
  s.readHeader();
  EXPECT_TRUE(s.isOK());
  EXPECT_EQ(s.consumed(), header.size());

  std::ostringstream os;
  os.precision(2);
  os.setf(std::ios::fixed, std::ios::floatfield);
  s.describe(os);
  EXPECT_EQ(os.str(),
            "Flash animation version 7\n"
            "  File length: 1234 bytes.\n"
            "  Frame size:  X: 0 - 11000 Y: -5 - 8000\n"
            "  Frame rate: 24.332 fps.\n"
            "  Frame count: 42\n");
  // The borrowed stream keeps the caller's notation.
  EXPECT_EQ(os.precision(), 2);
  EXPECT_EQ(os.flags() & std::ios::floatfield, std::ios::fixed);
}

TEST(flashStream, describeWritesWholeFrameRatesWithoutDecimals) {
  streamFromBytes s(swfHeader());
  s.readHeader();
  std::ostringstream os;
  s.describe(os);
  EXPECT_NE(os.str().find("  Frame rate: 12 fps.\n"), std::string::npos)
      << os.str();
}

TEST(flashStream, readHeaderRejectsOtherSignatures) {
  const char* const inputs[] = {"CWS\x06\x10\0\0\0", "FW", "", "fws\x06"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    settingGuard<bool> loud(verbose, true);
    cerrCapture err;
    streamFromBytes s(input);
    s.readHeader();
    EXPECT_TRUE(s.isError());
    EXPECT_FALSE(s.isOK());
    EXPECT_EQ(err.text(), "Invalid signature in Flash animation file.\n");
  }
  cerrCapture err;
  streamFromBytes quiet("CWS");
  quiet.readHeader();
  EXPECT_TRUE(quiet.isError());
  EXPECT_EQ(err.text(), "");  // only with --verbose
}

TEST(flashStream, nextTagShortAndLongHeaders) {
  streamFromBytes s(tag(43, "ab") + tag(777, "xyz", true) +
                    tag(2, std::string(300, 'q')) + endTag() + tag(9, "z"));
  ASSERT_TRUE(s.nextTag());
  EXPECT_EQ(s.tCode, 43u);
  EXPECT_EQ(s.tDataLen, 2u);
  s.ignoreTag(0);
  ASSERT_TRUE(s.nextTag());
  EXPECT_EQ(s.tCode, 777u);
  EXPECT_EQ(s.tDataLen, 3u);
  EXPECT_EQ(s.get8(), 'x');
  s.ignoreTag(1);
  ASSERT_TRUE(s.nextTag());
  EXPECT_EQ(s.tCode, 2u);
  EXPECT_EQ(s.tDataLen, 300u);
  s.ignoreTag(0);
  EXPECT_FALSE(s.nextTag());  // the end tag
  EXPECT_EQ(s.tCode, 0u);
  EXPECT_TRUE(s.isOK());
}

TEST(flashStream, nextTagCutOffIsNoTag) {
  const std::string inputs[] = {
      "\x42",                          // inside the 16-bit header
      u16(43 << 6 | 0x3F) + "\x10\0",  // inside the 32-bit length
  };
  for (const std::string& input : inputs) {
    streamFromBytes s(input);
    EXPECT_FALSE(s.nextTag());
    EXPECT_EQ(s.tCode, 0u);
    EXPECT_EQ(s.tDataLen, 0u);
    EXPECT_TRUE(s.isEOF());
  }
}

TEST(flashStream, ignoreTagSkipsOnlyTheRestOfTheTag) {
  streamFromBytes s(tag(5, "abcdef") + "\x42");
  ASSERT_TRUE(s.nextTag());
  unsigned char head[4];
  s.get8n(head, 4);
  s.ignoreTag(4);
  EXPECT_EQ(s.get8(), 0x42);

  streamFromBytes shortTag(tag(5, "ab") + "\x42");
  ASSERT_TRUE(shortTag.nextTag());
  shortTag.ignoreTag(7);  // read past the declared length: nothing to skip
  EXPECT_EQ(shortTag.get8(), 'a');

  // A declared length far beyond the data ends at the end of the data.
  streamFromBytes huge(u16(5 << 6 | 0x3F) + u32(0xFFFFFFFF) + "abc");
  ASSERT_TRUE(huge.nextTag());
  EXPECT_EQ(huge.tDataLen, 0xFFFFFFFFu);
  huge.ignoreTag(0);
  EXPECT_TRUE(huge.isEOF());
}

TEST(flashStream, getStringFixedAndZeroTerminated) {
  streamFromBytes s(std::string("a\0b", 3) + "xy" + std::string("hello\0", 6) +
                    "!");
  std::string got = "old";
  s.getString(got, 3);
  EXPECT_EQ(got, std::string("a\0b", 3));  // zeros kept
  s.getString(got, 0);
  EXPECT_EQ(got, "");
  s.getString(got, 2);
  EXPECT_EQ(got, "xy");
  s.getString(got, -1);
  EXPECT_EQ(got, "hello");  // the zero consumed, not stored
  EXPECT_EQ(s.get8(), '!');
}

TEST(flashStream, getStringStopsAtTheEndOfDataWithoutFiller) {
  streamFromBytes terminated("cut");
  std::string got;
  terminated.getString(got, -1);
  EXPECT_EQ(got, "cut");
  EXPECT_TRUE(terminated.isEOF());

  streamFromBytes counted("cut");
  counted.getString(got, 10);
  EXPECT_EQ(got, "cut");
}

}  // namespace
}  // namespace chaffsift
