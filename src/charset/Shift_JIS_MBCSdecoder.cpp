#include "charset/Shift_JIS_MBCSdecoder.h"

namespace chaffsift {

int Shift_JIS_MBCSdecoder::getNextDecodedChar() {
  if (!pending.empty()) {
    const int c = static_cast<unsigned char>(pending[0]);
    pending.erase(0, 1);
    return c;
  }
  const int b1 = getNextEncodedByte();
  if (b1 < 0) {
    return -1;
  }
  if ((b1 >= 0x81 && b1 <= 0x9F) || (b1 >= 0xE0 && b1 <= 0xFC)) {
    const int b2 = getNextEncodedByte();
    if (b2 < 0) {
      report("_MBCSdecoder: Premature end of line in two byte character.");
      return -1;
    }
    if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFC)) {
      return b1 * 256 + b2;
    }
    report("_MBCSdecoder: Invalid second byte in two byte character.");
    return -1;
  }
  switch (b1) {
    case 0x80:
      return '\\';
    case 0xFD:
      return 0xA9;  // copyright sign in ISO 8859-1
    // Filled by count and byte: assigning a literal here makes GCC 12 at
    // -O3 report a false -Wrestrict overlap inside std::string.
    case 0xFE:
      pending.assign(1, 'M');
      return 'T';
    case 0xFF:
      pending.assign(2, '.');
      return '.';
    default:
      return b1;
  }
}

}  // namespace chaffsift
