#include "charset/MBCSinterpreter.h"

#include <cassert>
#include <utility>

namespace chaffsift {

void MBCSinterpreter::setSource(const std::string& line) {
  assert(dp != nullptr);
  dp->setSource(line);
}

void MBCSinterpreter::setPrefixSuffix(std::string newPrefix,
                                      std::string newSuffix) {
  prefix = std::move(newPrefix);
  suffix = std::move(newSuffix);
}

int MBCSinterpreter::nextCode() {
  assert(dp != nullptr);
  return dp->getNextDecodedChar();
}

std::string MBCSinterpreter::getNextDecodedChar() {
  const int c = nextCode();
  if (c < 0) {
    return std::string();
  }
  if (c < 0x100) {
    return std::string(1, static_cast<char>(c));
  }
  std::string out = prefix;
  out += name();
  out += '-';
  appendHex(out, c);
  out += suffix;
  return out;
}

std::string MBCSinterpreter::decodeLine(const std::string& line) {
  std::string result;
  result.reserve(line.size());
  setSource(line);
  for (;;) {
    const std::string s = getNextDecodedChar();
    if (s.empty()) {
      break;
    }
    result += s;
  }
  return result;
}

void MBCSinterpreter::appendHex(std::string& out, int code) {
  static const char hexDigits[] = "0123456789ABCDEF";
  char digits[8];
  unsigned n = 0;
  auto rest = static_cast<unsigned>(code);
  do {
    digits[n++] = hexDigits[rest % 16];
    rest /= 16;
  } while (rest != 0);
  while (n > 0) {
    out += digits[--n];
  }
}

}  // namespace chaffsift
