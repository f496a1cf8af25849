// Decoder for EUC text (GB2312 and EUC-KR): a byte from 0xA1 to 0xFE leads a
// two-byte character whose second byte has the top bit set; every other byte
// is a character of its own.
#ifndef CHAFFSIFT_CHARSET_EUC_MBCSDECODER_H
#define CHAFFSIFT_CHARSET_EUC_MBCSDECODER_H

#include <string>

#include "charset/MBCSdecoder.h"

namespace chaffsift {

class EUC_MBCSdecoder : public MBCSdecoder {
 public:
  std::string name() const override { return "EUC"; }
  // A second byte below 0x80 gives the lead byte alone and ends the line.
  int getNextDecodedChar() override;
};

}  // namespace chaffsift

#endif
