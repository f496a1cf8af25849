#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

tokenDefinition isoToken;
tokenDefinition asciiToken;

namespace {

bool asciiDigit(unsigned c) {
  return c >= '0' && c <= '9';
}
bool asciiLetter(unsigned c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void tokenDefinition::clear() {
  for (unsigned c = 0; c < numTokenChars; c++) {
    tokenChar[c] = numericChar[c] = trimChar[c] = false;
  }
  minLength = 1;
  maxLength = 65535;
}

void tokenDefinition::setLengthLimits(unsigned min, unsigned max) {
  if (min != 0) {
    minLength = min;
  }
  if (max != 0) {
    maxLength = max;
  }
}

void tokenDefinition::setISO_8859defaults(unsigned min, unsigned max) {
  clear();
  setLengthLimits(min, max);
  for (unsigned c = 0; c < numTokenChars; c++) {
    tokenChar[c] = asciiDigit(c) || isoalpha(static_cast<unsigned char>(c)) ||
                   c == '-' || c == '\'' || c == '$';
    numericChar[c] = asciiDigit(c) || c == '-';
  }
  trimChar[static_cast<unsigned char>('\'')] = true;
  trimChar[static_cast<unsigned char>('-')] = true;
}

void tokenDefinition::setUS_ASCIIdefaults(unsigned min, unsigned max) {
  clear();
  setLengthLimits(min, max);
  for (unsigned c = 0; c < 128; c++) {
    tokenChar[c] = asciiLetter(c) || asciiDigit(c);
    numericChar[c] = asciiDigit(c) || c == '-';
  }
  tokenChar[static_cast<unsigned char>('_')] = true;
  numericChar[static_cast<unsigned char>('_')] = true;
  trimChar[static_cast<unsigned char>('\'')] = true;
  trimChar[static_cast<unsigned char>('-')] = true;
}

}  // namespace chaffsift
