#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

// clang-format off
const unsigned char isoalphaBits[32] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x00-0x3F
    0x7F, 0xFF, 0xFF, 0xE0, 0x7F, 0xFF, 0xFF, 0xE0,  // 0x40-0x7F
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x80-0xBF
    0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF,  // 0xC0-0xFF
};
const unsigned char isoupperBits[32] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x00-0x3F
    0x7F, 0xFF, 0xFF, 0xE0, 0x00, 0x00, 0x00, 0x00,  // 0x40-0x7F
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x80-0xBF
    0xFF, 0xFF, 0xFE, 0xFE, 0x00, 0x00, 0x00, 0x00,  // 0xC0-0xFF
};
// clang-format on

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
