// Renders Unicode code points: the first 256 pass through as ISO 8859-1,
// the ideograph, Yi and Hangul ranges become "UCS-" words set off by the
// prefix and suffix, and all other characters "UCS-" words that join.
#ifndef CHAFFSIFT_CHARSET_UNICODE_MBCSINTERPRETER_H
#define CHAFFSIFT_CHARSET_UNICODE_MBCSINTERPRETER_H

#include <string>

#include "charset/MBCSinterpreter.h"

namespace chaffsift {

class Unicode_MBCSinterpreter : public MBCSinterpreter {
 public:
  Unicode_MBCSinterpreter() : MBCSinterpreter(" ", " ") {}
  std::string name() const override { return "Unicode"; }
  std::string getNextDecodedChar() override;
};

}  // namespace chaffsift

#endif
