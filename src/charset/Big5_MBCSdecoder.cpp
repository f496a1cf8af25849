#include "charset/Big5_MBCSdecoder.h"

namespace chaffsift {

int Big5_MBCSdecoder::getNextDecodedChar() {
  const int b1 = getNextEncodedByte();
  if (b1 < 0x80) {
    return b1;
  }
  const int b2 = getNextEncodedByte();
  if (b2 < 0) {
    report("_MBCSdecoder: Premature end of line in two byte character.");
    return -1;
  }
  return b1 * 256 + b2;
}

}  // namespace chaffsift
