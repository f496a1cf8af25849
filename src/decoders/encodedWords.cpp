#include "decoders/encodedWords.h"

#include <cassert>
#include <cstddef>

#include "charset/Big5_MBCSdecoder.h"
#include "charset/EUC_MBCSdecoder.h"
#include "charset/MBCSinterpreter.h"
#include "charset/UTF_8_Unicode_MBCSdecoder.h"
#include "charset/Unicode_MBCSinterpreter.h"
#include "decoders/base64MIMEdecoder.h"
#include "decoders/quotedPrintableMIMEdecoder.h"
#include "mail/mailFolder.h"

namespace chaffsift {
namespace {

std::string renderWith(MBCSdecoder& decoder, MBCSinterpreter& interpreter,
                       const std::string& affix, const std::string& decoded) {
  interpreter.setPrefixSuffix(affix, affix);
  interpreter.setDecoder(decoder);
  return interpreter.decodeLine(decoded);
}

}  // namespace

std::string interpretEncodedWord(const std::string& charset,
                                 const std::string& decoded, mailFolder* mf) {
  // Each word gets its own pair, so no state carries from one word (or from
  // a body part) to the next.
  if (charset.compare(0, 6, "gb2312") == 0) {
    EUC_MBCSdecoder decoder;
    GB2312_MBCSinterpreter interpreter;
    return renderWith(decoder, interpreter, " ", decoded);
  }
  if (charset == "big5") {
    Big5_MBCSdecoder decoder;
    Big5_MBCSinterpreter interpreter;
    return renderWith(decoder, interpreter, " ", decoded);
  }
  if (charset == "utf-8") {
    UTF_8_Unicode_MBCSdecoder decoder;
    Unicode_MBCSinterpreter interpreter;
    return renderWith(decoder, interpreter, " ", decoded);
  }
  if (charset == "euc-kr") {
    EUC_MBCSdecoder decoder;
    KR_MBCSinterpreter interpreter;
    return renderWith(decoder, interpreter, "", decoded);
  }
  if (charset.compare(0, 8, "iso-8859") != 0) {
    assert(mf != nullptr);
    mf->reportParserDiagnostic("Subject line: no interpreter for (" + charset +
                               ") character set.");
  }
  return decoded;
}

bool decodeEncodedWords(std::string& line, mailFolder* mf) {
  // Most header lines hold no encoded word: spare them the copies.
  if (line.find("=?") == std::string::npos) {
    return false;
  }
  std::string copy = line;
  mailFolder::stringCanonicalise(copy);
  // The line with its case, given the same replacements as the copy, so
  // that a B word's text is found at the same place in both however many
  // words came before it.
  std::string cased = line;
  std::size_t position = 0;
  unsigned count = 0;
  for (;;) {
    const std::size_t p = copy.find("=?", position);
    if (p == std::string::npos) {
      break;
    }
    position = p + 2;
    // The marker is looked for within this word only: the charset ends at
    // the next "?", which must be followed by the letter and another "?".
    const std::size_t q = copy.find('?', position);
    if (q == std::string::npos || q + 2 >= copy.size() ||
        (copy[q + 1] != 'q' && copy[q + 1] != 'b') || copy[q + 2] != '?') {
      continue;
    }
    const std::string charset = copy.substr(position, q - position);
    const char etype = copy[q + 1];
    const std::size_t textStart = q + 3;
    const std::size_t e = copy.find("?=", textStart);
    if (e == std::string::npos) {
      position = textStart;
      continue;
    }
    std::string decoded;
    if (etype == 'q') {
      decoded = quotedPrintableMIMEdecoder::decodeEscapedText(
          copy.substr(textStart, e - textStart), mf);
    } else {
      assert(etype == 'b');
      decoded = base64MIMEdecoder::decodeEscapedText(
          cased.substr(textStart, e - textStart), mf);
    }
    decoded = interpretEncodedWord(charset, decoded, mf);
    copy.replace(p, e + 2 - p, decoded);
    cased.replace(p, e + 2 - p, decoded);
    position = p + decoded.size();
    count++;
  }
  if (count == 0) {
    return false;
  }
  line = copy;
  return true;
}

}  // namespace chaffsift
