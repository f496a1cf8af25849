// Arbitrary bytes through each multi-byte decoder and the interpreter the
// reader pairs it with. The first byte picks the pair (and the byte order
// of UCS-2 and UTF-16); the rest is the line.
#include <memory>

#include "charset/Big5_MBCSdecoder.h"
#include "charset/EUC_MBCSdecoder.h"
#include "charset/MBCSinterpreter.h"
#include "charset/Shift_JIS_MBCSdecoder.h"
#include "charset/Shift_JIS_MBCSinterpreter.h"
#include "charset/UCS_2_Unicode_MBCSdecoder.h"
#include "charset/UTF_16_Unicode_MBCSdecoder.h"
#include "charset/UTF_8_Unicode_MBCSdecoder.h"
#include "charset/Unicode_MBCSinterpreter.h"
#include "fuzzSupport.h"

using namespace chaffsift;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool bigEndian = (data[0] & 0x80) == 0;
  std::unique_ptr<MBCSdecoder> decoder;
  std::unique_ptr<MBCSinterpreter> interpreter;
  switch (data[0] % 7) {
    case 0:
      decoder = std::make_unique<EUC_MBCSdecoder>();
      interpreter = std::make_unique<GB2312_MBCSinterpreter>();
      break;
    case 1:
      decoder = std::make_unique<Big5_MBCSdecoder>();
      interpreter = std::make_unique<Big5_MBCSinterpreter>();
      break;
    case 2:
      decoder = std::make_unique<EUC_MBCSdecoder>();
      interpreter = std::make_unique<KR_MBCSinterpreter>();
      break;
    case 3:
      decoder = std::make_unique<Shift_JIS_MBCSdecoder>();
      interpreter = std::make_unique<Shift_JIS_MBCSinterpreter>();
      break;
    case 4:
      decoder = std::make_unique<UTF_8_Unicode_MBCSdecoder>();
      interpreter = std::make_unique<Unicode_MBCSinterpreter>();
      break;
    case 5:
      decoder = std::make_unique<UCS_2_Unicode_MBCSdecoder>(bigEndian);
      interpreter = std::make_unique<Unicode_MBCSinterpreter>();
      break;
    default:
      decoder = std::make_unique<UTF_16_Unicode_MBCSdecoder>(bigEndian);
      interpreter = std::make_unique<Unicode_MBCSinterpreter>();
      break;
  }
  if ((data[0] & 0x40) != 0) {
    interpreter->setPrefixSuffix(" ", " ");
  }
  interpreter->setDecoder(*decoder);
  const std::string line = fuzz::bytesOf(data + 1, size - 1);
  const std::string whole = interpreter->decodeLine(line);

  // Character by character gives the same text as the whole line.
  interpreter->setSource(line);
  std::string pieces;
  for (std::string c = interpreter->getNextDecodedChar(); !c.empty();
       c = interpreter->getNextDecodedChar()) {
    pieces += c;
  }
  FUZZ_CHECK(pieces == whole);

  // The bare decoder ends every line, and hands out at most three codes for
  // a byte (Shift_JIS 0xFF stands for "...").
  decoder->setSource(line);
  std::size_t codes = 0;
  while (decoder->getNextDecodedChar() != -1) {
    codes++;
    FUZZ_CHECK(codes <= 3 * line.size());
  }
  return 0;
}
