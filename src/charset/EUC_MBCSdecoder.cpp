#include "charset/EUC_MBCSdecoder.h"

namespace chaffsift {

int EUC_MBCSdecoder::getNextDecodedChar() {
  const int b1 = getNextEncodedByte();
  if (b1 < 0xA1 || b1 > 0xFE) {
    return b1;
  }
  const int b2 = getNextEncodedByte();
  if (b2 >= 0x80) {
    return b1 * 256 + b2;
  }
  if (b2 < 0) {
    report("_MBCSdecoder: Premature end of line in two byte character.");
    return -1;
  }
  // The line is out of step with the encoding: keep the lead byte and drop
  // the rest rather than guess where characters start again.
  discardLine();
  static const char hexDigits[] = "0123456789abcdef";
  std::string text = "_MBCSdecoder: Invalid second byte: 0x";
  if (b2 >= 16) {
    text += hexDigits[b2 / 16];
  }
  text += hexDigits[b2 % 16];
  text += " in two byte character.";
  report(text.c_str());
  return b1;
}

}  // namespace chaffsift
