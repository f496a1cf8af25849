#include "charset/Shift_JIS_MBCSinterpreter.h"

namespace chaffsift {

std::string Shift_JIS_MBCSinterpreter::getNextDecodedChar() {
  const int c = nextCode();
  if (c < 0) {
    return std::string();
  }
  if (c <= 0xA0) {
    return std::string(1, static_cast<char>(c));
  }
  std::string out;
  if (c <= 0xDF) {
    // No blanks: a run of katakana is one word.
    out = "SJIS-K";
    appendHex(out, c);
    return out;
  }
  out = prefix;
  out += "SJIS-";
  appendHex(out, c);
  out += suffix;
  return out;
}

}  // namespace chaffsift
