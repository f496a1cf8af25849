#include "charset/Unicode_MBCSinterpreter.h"

namespace chaffsift {

std::string Unicode_MBCSinterpreter::getNextDecodedChar() {
  const int c = nextCode();
  if (c < 0) {
    return std::string();
  }
  if (c < 0x100) {
    return std::string(1, static_cast<char>(c));
  }
  // Ideographs, Yi and Hangul syllables, and the compatibility ideographs:
  // each character is a word of its own. Alphabets and kana join.
  const bool standsAlone =
      (c >= 0x3200 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFE);
  std::string out;
  if (standsAlone) {
    out = prefix;
  }
  out += "UCS-";
  appendHex(out, c);
  if (standsAlone) {
    out += suffix;
  }
  return out;
}

}  // namespace chaffsift
