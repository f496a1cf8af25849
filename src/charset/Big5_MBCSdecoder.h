// Decoder for Big5 text: any byte with the top bit set leads a two-byte
// character, whatever its second byte; bytes below 0x80 stand alone.
#ifndef CHAFFSIFT_CHARSET_BIG5_MBCSDECODER_H
#define CHAFFSIFT_CHARSET_BIG5_MBCSDECODER_H

#include <string>

#include "charset/MBCSdecoder.h"

namespace chaffsift {

class Big5_MBCSdecoder : public MBCSdecoder {
 public:
  std::string name() const override { return "Big5"; }
  int getNextDecodedChar() override;
};

}  // namespace chaffsift

#endif
