// Test support for the application parsers: a byte source that stands in for
// the mail folder reader, a capture of standard error, and a small writer of
// Flash (SWF) files and tags built field by field.
#ifndef CHAFFSIFT_TESTS_APPLICATION_FLASHTESTSUPPORT_H
#define CHAFFSIFT_TESTS_APPLICATION_FLASHTESTSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/cerrCapture.h"

namespace chaffsift {
namespace test {

// Base64 in lines of 76 characters, as a mail part carries a binary file.
inline std::string base64Lines(const std::string& bytes) {
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned group = 0;
    for (std::size_t k = 0; k < 3; k++) {
      group <<= 8;
      if (i + k < bytes.size()) {
        group |= static_cast<unsigned char>(bytes[i + k]);
      }
    }
    const std::size_t present = bytes.size() - i < 3 ? bytes.size() - i : 3;
    for (std::size_t k = 0; k < 4; k++) {
      text += k <= present ? alphabet[group >> (18 - 6 * k) & 0x3F] : '=';
    }
  }
  std::string lines;
  for (std::size_t i = 0; i < text.size(); i += 76) {
    lines += text.substr(i, 76) + "\n";
  }
  return lines;
}

// A parser whose bytes come from a string instead of a reader: the end of
// the string is the end of the part.
template <typename Parser>
class fromBytes : public Parser {
 public:
  explicit fromBytes(std::string bytes = "") : data(std::move(bytes)) {}
  // Starts the next part.
  void feed(std::string bytes) {
    data = std::move(bytes);
    pos = 0;
  }
  // As the reader-backed get8: the end is signalled once, then remembered.
  int get8() override {
    if (this->eof) {
      return 0xFF;
    }
    if (pos >= data.size()) {
      this->eof = true;
      return 0xFF;
    }
    return static_cast<unsigned char>(data[pos++]);
  }
  std::size_t consumed() const { return pos; }
  std::size_t size() const { return data.size(); }

 private:
  std::string data;
  std::size_t pos = 0;
};

// Bit fields, most significant bit first; the last byte is padded with 0.
class bitWriter {
 public:
  bitWriter& put(int64_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
      // Fields wider than the value repeat its sign.
      const int64_t bit = i >= 63 ? (value < 0 ? 1 : 0) : (value >> i) & 1;
      current =
          static_cast<unsigned>(current << 1 | static_cast<unsigned>(bit));
      if (++used == 8) {
        out += static_cast<char>(current);
        current = 0;
        used = 0;
      }
    }
    return *this;
  }
  std::string bytes() const {
    std::string all = out;
    if (used > 0) {
      all += static_cast<char>(current << (8 - used));
    }
    return all;
  }

 private:
  std::string out;
  unsigned current = 0;
  int used = 0;
};

inline std::string u8(unsigned v) {
  return std::string(1, static_cast<char>(v));
}
inline std::string u16(unsigned v) {
  return u8(v & 0xFF) + u8(v >> 8 & 0xFF);
}
inline std::string u32(uint32_t v) {
  return u16(v & 0xFFFF) + u16(v >> 16);
}
inline std::string zstr(const std::string& s) {
  return s + '\0';
}

// A RECT with n-bit fields.
inline std::string rectOf(int n, int xMin, int xMax, int yMin, int yMax) {
  bitWriter w;
  w.put(n, 5).put(xMin, n).put(xMax, n).put(yMin, n).put(yMax, n);
  return w.bytes();
}

// The identity MATRIX: no scale, no rotation, translation fields of 0 bits.
inline std::string identityMatrix() {
  return bitWriter().put(0, 7).bytes();
}

// A tag with its header in the short form, or the long form when asked or
// when the data needs it.
inline std::string tag(unsigned code, const std::string& data,
                       bool longForm = false) {
  if (longForm || data.size() >= 0x3F) {
    return u16(code << 6 | 0x3F) + u32(static_cast<uint32_t>(data.size())) +
           data;
  }
  return u16(code << 6 | static_cast<unsigned>(data.size())) + data;
}

inline std::string endTag() {
  return u16(0);
}

// A file header: stage 0-11000 by 0-8000 twips, 12 frames per second.
inline std::string swfHeader(uint32_t fileLength = 0) {
  return "FWS" + u8(6) + u32(fileLength) + rectOf(15, 0, 11000, 0, 8000) +
         u16(12 << 8) + u16(1);
}

// A whole animation: header, the tags, the end tag.
inline std::string swf(const std::string& tags) {
  return swfHeader() + tags + endTag();
}

// DefineFont with a glyph offset table for the given number of glyphs and a
// few bytes of outline data after it, which the extractor must skip.
inline std::string defineFont(unsigned id, unsigned glyphs) {
  std::string data = u16(id);
  for (unsigned i = 0; i < glyphs; i++) {
    data += u16(glyphs * 2 + i);
  }
  return tag(10, data + "\x11\x22\x33");
}

inline std::string defineFontInfo(unsigned id, const std::string& fontName,
                                  unsigned flags,
                                  const std::vector<unsigned>& codes) {
  std::string data = u16(id) + u8(static_cast<unsigned>(fontName.size())) +
                     fontName + u8(flags);
  for (unsigned c : codes) {
    data += (flags & 0x01) != 0 ? u16(c) : u8(c);
  }
  return tag(13, data);
}

// A style change record that selects a font (with its height).
inline std::string selectFont(unsigned id) {
  return u8(0x88) + u16(id) + u16(240);
}

// A glyph record: g-bit glyph indices, each with an a-bit advance.
inline std::string glyphRecord(std::initializer_list<unsigned> glyphs,
                               int g = 8, int a = 8) {
  bitWriter w;
  for (unsigned glyph : glyphs) {
    w.put(glyph, g).put(100, a);
  }
  return u8(static_cast<unsigned>(glyphs.size())) + w.bytes();
}

// DefineText (code 11) or DefineText2 (33) around the given records.
inline std::string defineText(const std::string& records, unsigned code = 11,
                              int g = 8, int a = 8) {
  return tag(code, u16(1) + rectOf(15, 0, 2000, 0, 400) + identityMatrix() +
                       u8(static_cast<unsigned>(g)) +
                       u8(static_cast<unsigned>(a)) + records + u8(0));
}

inline std::string frameLabel(const std::string& label) {
  return tag(43, zstr(label));
}

}  // namespace test
}  // namespace chaffsift

#endif
