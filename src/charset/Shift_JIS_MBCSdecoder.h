// Decoder for Shift_JIS text: two-byte characters led by 0x81-0x9F or
// 0xE0-0xFC, single-byte katakana, and a few single bytes that stand for
// other characters (0xFE for "TM", 0xFF for "...").
#ifndef CHAFFSIFT_CHARSET_SHIFT_JIS_MBCSDECODER_H
#define CHAFFSIFT_CHARSET_SHIFT_JIS_MBCSDECODER_H

#include <string>

#include "charset/MBCSdecoder.h"

namespace chaffsift {

class Shift_JIS_MBCSdecoder : public MBCSdecoder {
 public:
  std::string name() const override { return "Shift_JIS"; }
  // Characters still pending from a byte that stands for several come first,
  // before any byte is read; setSource does not clear them.
  int getNextDecodedChar() override;

 private:
  std::string pending;
};

}  // namespace chaffsift

#endif
