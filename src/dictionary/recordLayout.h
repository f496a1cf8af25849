// The layout of one record of the binary dictionary file, in one place: a
// length byte, that many text bytes, then 16 bytes of numbers (mail count,
// junk count, probability bits), every number most significant byte first.
#ifndef CHAFFSIFT_DICTIONARY_RECORDLAYOUT_H
#define CHAFFSIFT_DICTIONARY_RECORDLAYOUT_H

#include <cstddef>
#include <string_view>

namespace chaffsift {

class recordLayout {
 public:
  static constexpr std::size_t numbersSize = 16;
  static constexpr std::size_t maxTextLength = 255;
  static constexpr std::size_t maxSize = 1 + maxTextLength + numbersSize;

  static constexpr std::size_t size(std::size_t textLength) {
    return 1 + textLength + numbersSize;
  }
  // The parts of the record that starts at record.
  static std::size_t textLength(const char* record) {
    return static_cast<unsigned char>(record[0]);
  }
  static std::string_view text(const char* record) {
    return std::string_view(record + 1, textLength(record));
  }
  static const unsigned char* numbers(const char* record) {
    return reinterpret_cast<const unsigned char*>(record) + 1 +
           textLength(record);
  }
  // The size of the record at offset at of bytes[0, total), or 0 when the
  // data ends before the record does.
  static std::size_t sizeAt(const char* bytes, std::size_t total,
                            std::size_t at) {
    if (at >= total) {
      return 0;
    }
    const std::size_t whole = size(textLength(bytes + at));
    return total - at >= whole ? whole : 0;
  }
};

}  // namespace chaffsift

#endif
