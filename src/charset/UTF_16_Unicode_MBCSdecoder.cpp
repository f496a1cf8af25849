#include "charset/UTF_16_Unicode_MBCSdecoder.h"

namespace chaffsift {

int UTF_16_Unicode_MBCSdecoder::getNextUTF_16Word() {
  const int b1 = getNextEncodedByte();
  if (b1 < 0) {
    return -1;
  }
  const int b2 = getNextEncodedByte();
  if (b2 < 0) {
    report("_MBCSdecoder: Premature end of line in UTF-16 character.");
    return -1;
  }
  return bigEndian ? b1 * 256 + b2 : b2 * 256 + b1;
}

int UTF_16_Unicode_MBCSdecoder::getNextDecodedChar() {
  const int w1 = getNextUTF_16Word();
  if (w1 < 0xD800 || w1 > 0xDFFF) {
    return w1;
  }
  if (w1 >= 0xDC00) {
    report(
        "_MBCSdecoder: Invalid first word surrogate in UTF-16 encoded "
        "string.");
    return -1;
  }
  const int w2 = getNextUTF_16Word();
  if (w2 < 0) {
    report("_MBCSdecoder: Premature end of line in UTF-16 two word character.");
    return -1;
  }
  if (w2 >= 0xDC00 && w2 <= 0xDFFF) {
    return (w1 & 0x3FF) * 1024 + (w2 & 0x3FF) + 0x10000;
  }
  report(
      "_MBCSdecoder: Invalid second word surrogate in UTF-16 encoded string.");
  return -1;
}

}  // namespace chaffsift
