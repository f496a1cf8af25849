// What may form a token: three 256-entry byte classes (token, numeric, trim)
// and a pair of length limits. isoToken serves decoded text, asciiToken the
// words dug out of binary byte streams.
#ifndef CHAFFSIFT_TOKENIZER_TOKENDEFINITION_H
#define CHAFFSIFT_TOKENIZER_TOKENDEFINITION_H

#include <cstddef>

#include "charset/isoLatin1.h"

namespace chaffsift {

constexpr unsigned numTokenChars = 256;

class tokenDefinition {
 public:
  // Empties the classes; limits 1 and 65535.
  void clear();
  // A 0 leaves that limit as it was.
  void setLengthLimits(unsigned min, unsigned max);
  void setISO_8859defaults(unsigned min, unsigned max);
  void setUS_ASCIIdefaults(unsigned min, unsigned max);

  bool isTokenChar(unsigned char c) const { return tokenChar[c]; }
  bool isNumericChar(unsigned char c) const { return numericChar[c]; }
  bool isTrimChar(unsigned char c) const { return trimChar[c]; }

  bool tokenChar[numTokenChars] = {};
  bool numericChar[numTokenChars] = {};
  bool trimChar[numTokenChars] = {};
  unsigned minLength = 1;
  unsigned maxLength = 65535;
};

extern tokenDefinition isoToken;
extern tokenDefinition asciiToken;

}  // namespace chaffsift

#endif
