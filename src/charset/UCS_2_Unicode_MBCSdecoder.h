// Decoder for UCS-2 text: every character is one 16-bit unit in the byte
// order given at construction; surrogates pass through as they are.
#ifndef CHAFFSIFT_CHARSET_UCS_2_UNICODE_MBCSDECODER_H
#define CHAFFSIFT_CHARSET_UCS_2_UNICODE_MBCSDECODER_H

#include <string>

#include "charset/MBCSdecoder.h"

namespace chaffsift {

class UCS_2_Unicode_MBCSdecoder : public Unicode_MBCSdecoder {
 public:
  // Big-endian unless told otherwise, as the network byte order and the
  // Flash text runs are.
  explicit UCS_2_Unicode_MBCSdecoder(bool isBigEndian = true)
      : bigEndian(isBigEndian) {}
  std::string name() const override { return "UCS_2_Unicode"; }
  void setBigEndian(bool isBigEndian) { bigEndian = isBigEndian; }
  int getNextDecodedChar() override;

 private:
  bool bigEndian;
};

}  // namespace chaffsift

#endif
