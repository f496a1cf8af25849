#include "charset/UTF_8_Unicode_MBCSdecoder.h"

namespace chaffsift {

int UTF_8_Unicode_MBCSdecoder::getNextDecodedChar() {
  const int b = getNextEncodedByte();
  if (b < 0x80) {
    return b;
  }
  int n = 0;
  while (n < 8 && (b & (0x80 >> n)) != 0) {
    n++;
  }
  if (n > 6) {
    report("_MBCSdecoder: Invalid first byte in UTF-8 encoded string");
    return -1;
  }
  // At most 1 + 5 * 6 = 31 bits: the value always fits an int.
  int value = b & (0xFF >> (n + 1));
  for (int i = 1; i < n; i++) {
    const int c = getNextEncodedByte();
    if (c < 0) {
      report("_MBCSdecoder: Premature end of line in UTF-8 character.");
      return -1;
    }
    if ((c & 0xC0) != 0x80) {
      reportAlways(
          "_MBCSdecoder: Bad byte 1--n signature in UTF-8 encoded sequence");
    }
    value = value * 64 + (c & 0x3F);
  }
  return value;
}

}  // namespace chaffsift
