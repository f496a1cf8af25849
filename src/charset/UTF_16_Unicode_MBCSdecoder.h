// Decoder for UTF-16 text: 16-bit words in the byte order given at
// construction, surrogate pairs joined into codes from 0x10000 up.
#ifndef CHAFFSIFT_CHARSET_UTF_16_UNICODE_MBCSDECODER_H
#define CHAFFSIFT_CHARSET_UTF_16_UNICODE_MBCSDECODER_H

#include <string>

#include "charset/MBCSdecoder.h"

namespace chaffsift {

class UTF_16_Unicode_MBCSdecoder : public Unicode_MBCSdecoder {
 public:
  // Big-endian unless told otherwise, as for UCS-2.
  explicit UTF_16_Unicode_MBCSdecoder(bool isBigEndian = true)
      : bigEndian(isBigEndian) {}
  std::string name() const override { return "UTF_16_Unicode"; }
  void setBigEndian(bool isBigEndian) { bigEndian = isBigEndian; }
  int getNextDecodedChar() override;
  // One 16-bit word, or -1 at the end of the line (reported when the line
  // ends after the word's first byte).
  int getNextUTF_16Word();

 private:
  bool bigEndian;
};

}  // namespace chaffsift

#endif
