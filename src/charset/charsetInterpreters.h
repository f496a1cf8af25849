// The interpreters of the multi-byte character sets that mail is read in,
// each with its decoder, and the one table that picks among them by charset
// name. Body parts and encoded words in header lines choose the same way.
#ifndef CHAFFSIFT_CHARSET_CHARSETINTERPRETERS_H
#define CHAFFSIFT_CHARSET_CHARSETINTERPRETERS_H

#include <string>

#include "charset/Big5_MBCSdecoder.h"
#include "charset/EUC_MBCSdecoder.h"
#include "charset/MBCSinterpreter.h"
#include "charset/UTF_8_Unicode_MBCSdecoder.h"
#include "charset/Unicode_MBCSinterpreter.h"

namespace chaffsift {

class charsetInterpreters {
 public:
  // Chinese text makes one token per character; Korean syllables join into
  // words.
  charsetInterpreters();
  charsetInterpreters(const charsetInterpreters&) = delete;
  charsetInterpreters& operator=(const charsetInterpreters&) = delete;

  // The interpreter of a charset name given in lower case, its decoder
  // attached, or null for any other set (ISO 8859 among them). The result
  // points at a member.
  MBCSinterpreter* select(const std::string& charset);

  EUC_MBCSdecoder eucDecoder;  // shared by the GB2312 and Korean interpreters
  GB2312_MBCSinterpreter gb2312Interpreter;
  Big5_MBCSdecoder big5Decoder;
  Big5_MBCSinterpreter big5Interpreter;
  KR_MBCSinterpreter krInterpreter;
  UTF_8_Unicode_MBCSdecoder utf8Decoder;
  Unicode_MBCSinterpreter unicodeInterpreter;
};

}  // namespace chaffsift

#endif
