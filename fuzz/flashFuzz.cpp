// Arbitrary bytes as a Flash (SWF) file fed to the text extractor alone, in
// both modes; after close the same bytes must give the same strings again.
#include "application/flashTextExtractor.h"
#include "fuzzSupport.h"

using namespace chaffsift;

namespace {

// The extractor with its bytes taken from memory instead of a reader.
class extractorFromBytes : public flashTextExtractor {
 public:
  void feed(const uint8_t* bytes, std::size_t n) {
    data = bytes;
    size = n;
    pos = 0;
  }
  int get8() override {
    if (eof) {
      return 0xFF;
    }
    if (pos >= size) {
      eof = true;
      return 0xFF;
    }
    return data[pos++];
  }

 private:
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

std::string allStrings(extractorFromBytes& x) {
  std::string out;
  std::string s;
  while (x.nextString(s)) {
    out += s;
    out += '\0';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  extractorFromBytes x;
  x.setTextOnly(size > 0 && (data[0] & 1) != 0);
  x.feed(data, size);
  const std::string first = allStrings(x);
  x.close();
  x.feed(data, size);
  FUZZ_CHECK(allStrings(x) == first);
  return 0;
}
