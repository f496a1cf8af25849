#include "charset/UCS_2_Unicode_MBCSdecoder.h"

namespace chaffsift {

int UCS_2_Unicode_MBCSdecoder::getNextDecodedChar() {
  const int b1 = getNextEncodedByte();
  if (b1 < 0) {
    return -1;
  }
  const int b2 = getNextEncodedByte();
  if (b2 < 0) {
    report("_MBCSdecoder: Premature end of line in two byte character.");
    return -1;
  }
  return bigEndian ? b1 * 256 + b2 : b2 * 256 + b1;
}

}  // namespace chaffsift
