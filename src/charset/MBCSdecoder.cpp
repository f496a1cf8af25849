#include "charset/MBCSdecoder.h"

#include <cassert>
#include <cstdint>
#include <iostream>

#include "settings/decoderMessageLimit.h"
#include "settings/settings.h"

namespace chaffsift {

void MBCSdecoder::setSource(const std::string& line) {
  source = &line;
  position = 0;
}

int MBCSdecoder::getNextEncodedByte() {
  if (source == nullptr || position >= source->size()) {
    return -1;
  }
  return static_cast<unsigned char>((*source)[position++]);
}

int MBCSdecoder::getNextNBytes(unsigned n) {
  assert(n >= 1 && n <= 4);
  // Unsigned arithmetic: four bytes may not fit a signed int.
  std::uint32_t value = 0;
  for (unsigned i = 0; i < n; i++) {
    const int b = getNextEncodedByte();
    if (b < 0) {
      return -1;
    }
    value = value * 256 + static_cast<std::uint32_t>(b);
  }
  return static_cast<int>(value);
}

void MBCSdecoder::discardLine() {
  if (source != nullptr) {
    position = source->size();
  }
}

void MBCSdecoder::report(const char* text) const {
  if (verbose) {
    reportAlways(text);
  }
}

void MBCSdecoder::reportAlways(const char* text) const {
  if (admitDecoderMessage()) {
    std::cerr << name() << text << '\n';
  }
}

}  // namespace chaffsift
