// Decoder for UTF-8 text in its original form of up to six bytes per
// character; over-long forms and surrogate values are accepted as they come.
#ifndef CHAFFSIFT_CHARSET_UTF_8_UNICODE_MBCSDECODER_H
#define CHAFFSIFT_CHARSET_UTF_8_UNICODE_MBCSDECODER_H

#include <string>

#include "charset/MBCSdecoder.h"

namespace chaffsift {

class UTF_8_Unicode_MBCSdecoder : public Unicode_MBCSdecoder {
 public:
  std::string name() const override { return "UTF_8_Unicode"; }
  // A stray continuation byte gives its low six bits as a character; a
  // following byte without the 10xxxxxx form is reported (always) and used.
  int getNextDecodedChar() override;
};

}  // namespace chaffsift

#endif
