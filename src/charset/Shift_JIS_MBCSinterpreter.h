// Renders Shift_JIS codes: single bytes up to 0xA0 pass through, half-width
// katakana become "SJIS-K" words that join into one token, and two-byte
// characters become "SJIS-" words set off by the prefix and suffix.
#ifndef CHAFFSIFT_CHARSET_SHIFT_JIS_MBCSINTERPRETER_H
#define CHAFFSIFT_CHARSET_SHIFT_JIS_MBCSINTERPRETER_H

#include <string>

#include "charset/MBCSinterpreter.h"

namespace chaffsift {

class Shift_JIS_MBCSinterpreter : public MBCSinterpreter {
 public:
  Shift_JIS_MBCSinterpreter() : MBCSinterpreter(" ", " ") {}
  std::string name() const override { return "Shift_JIS"; }
  std::string getNextDecodedChar() override;
};

}  // namespace chaffsift

#endif
