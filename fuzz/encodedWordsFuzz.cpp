// Arbitrary bytes as one message header line through the decoding of its
// encoded words, with diagnostics reported through an idle reader.
#include "decoders/encodedWords.h"
#include "fuzzSupport.h"

using namespace chaffsift;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startUp();
  annotations.set('d');
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::resetGlobals();
  std::istringstream empty;
  mailFolder folder(&empty, dictionaryWord::Mail);
  const std::string original = fuzz::bytesOf(data, size);
  std::string line = original;
  if (!decodeEncodedWords(line, &folder)) {
    FUZZ_CHECK(line == original);
  }
  return 0;
}
