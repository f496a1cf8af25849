// The letters of ISO 8859-1, the character set of decoded text: which bytes
// are letters, which are capitals, and the small letter of each byte. The
// token classes, the dictionary's lower-casing and the mail reader's header
// matching all read these, so they depend on nothing.
#ifndef CHAFFSIFT_CHARSET_ISOLATIN1_H
#define CHAFFSIFT_CHARSET_ISOLATIN1_H

#include <array>

namespace chaffsift {

// Letters and upper-case letters, one bit per byte value, bit 7 of byte n
// standing for value 8n.
// clang-format off
inline constexpr unsigned char isoalphaBits[32] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x00-0x3F
    0x7F, 0xFF, 0xFF, 0xE0, 0x7F, 0xFF, 0xFF, 0xE0,  // 0x40-0x7F
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x80-0xBF
    0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF,  // 0xC0-0xFF
};
inline constexpr unsigned char isoupperBits[32] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x00-0x3F
    0x7F, 0xFF, 0xFF, 0xE0, 0x00, 0x00, 0x00, 0x00,  // 0x40-0x7F
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x80-0xBF
    0xFF, 0xFF, 0xFE, 0xFE, 0x00, 0x00, 0x00, 0x00,  // 0xC0-0xFF
};
// clang-format on

constexpr bool isoalpha(unsigned char c) {
  return (isoalphaBits[c >> 3] & (0x80 >> (c & 7))) != 0;
}
constexpr bool isoupper(unsigned char c) {
  return (isoupperBits[c >> 3] & (0x80 >> (c & 7))) != 0;
}

// Every capital's small letter is the byte plus 0x20; every other byte,
// 0xD7 and 0xDF among them, stands for itself. Built by the compiler.
inline constexpr std::array<char, 256> isoLowerTable = [] {
  std::array<char, 256> table{};
  for (unsigned c = 0; c < table.size(); c++) {
    table[c] = static_cast<char>(
        isoupper(static_cast<unsigned char>(c)) ? c + 0x20 : c);
  }
  return table;
}();

constexpr char isoLower(char c) {
  return isoLowerTable[static_cast<unsigned char>(c)];
}

}  // namespace chaffsift

#endif
