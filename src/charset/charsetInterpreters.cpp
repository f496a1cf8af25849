#include "charset/charsetInterpreters.h"

#include <string_view>

namespace chaffsift {

charsetInterpreters::charsetInterpreters() {
  gb2312Interpreter.setPrefixSuffix(" ", " ");
  big5Interpreter.setPrefixSuffix(" ", " ");
  unicodeInterpreter.setPrefixSuffix(" ", " ");
}

MBCSinterpreter* charsetInterpreters::select(const std::string& charset) {
  // GB2312 is known under longer names as well ("gb2312-80"); the others
  // must match whole.
  const struct {
    std::string_view name;
    bool namePrefix;
    MBCSinterpreter& interpreter;
    MBCSdecoder& decoder;
  } choices[] = {
      {"gb2312", true, gb2312Interpreter, eucDecoder},
      {"big5", false, big5Interpreter, big5Decoder},
      {"utf-8", false, unicodeInterpreter, utf8Decoder},
      {"euc-kr", false, krInterpreter, eucDecoder},
  };
  for (const auto& choice : choices) {
    if (choice.namePrefix ? charset.starts_with(choice.name)
                          : charset == choice.name) {
      choice.interpreter.setDecoder(choice.decoder);
      return &choice.interpreter;
    }
  }
  return nullptr;
}

}  // namespace chaffsift
