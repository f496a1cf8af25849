// Character-set interpreters: pull character codes from a decoder and render
// them as token text. Codes below 0x100 pass through as ISO 8859-1 bytes;
// others become words such as "GB2312-B0A1", set off by a prefix and suffix.
// Also holds the GB2312, Big5 and Korean variants, which differ only by name.
#ifndef CHAFFSIFT_CHARSET_MBCSINTERPRETER_H
#define CHAFFSIFT_CHARSET_MBCSINTERPRETER_H

#include <string>
#include <utility>

#include "charset/MBCSdecoder.h"

namespace chaffsift {

class MBCSinterpreter {
 public:
  MBCSinterpreter() = default;
  virtual ~MBCSinterpreter() = default;

  // The character-set word of rendered characters.
  virtual std::string name() const = 0;
  // The decoder is not owned and must outlive its use here.
  virtual void setDecoder(MBCSdecoder& d) { dp = &d; }
  // The line is not copied: it must stay alive while it is interpreted.
  virtual void setSource(const std::string& line);
  virtual void setPrefixSuffix(std::string newPrefix, std::string newSuffix);
  // Rendering of the next character; empty at the end of the line or at an
  // error that ends it (a zero code is the one-byte string "\0").
  virtual std::string getNextDecodedChar();
  // The whole line rendered, up to the first error.
  virtual std::string decodeLine(const std::string& line);

 protected:
  // For variants whose words are set off from the start. The strings are
  // constructed, not assigned after default construction: GCC 12 at -O3
  // reports a false -Wrestrict for an assignment into a fresh string.
  MBCSinterpreter(std::string initialPrefix, std::string initialSuffix)
      : prefix(std::move(initialPrefix)), suffix(std::move(initialSuffix)) {}
  // Appends code in upper-case hexadecimal without leading zeros.
  static void appendHex(std::string& out, int code);
  // Reads the next code; the decoder must have been set.
  int nextCode();

  MBCSdecoder* dp = nullptr;
  std::string prefix;
  std::string suffix;
};

class GB2312_MBCSinterpreter : public MBCSinterpreter {
 public:
  std::string name() const override { return "GB2312"; }
};

class Big5_MBCSinterpreter : public MBCSinterpreter {
 public:
  std::string name() const override { return "Big5"; }
};

class KR_MBCSinterpreter : public MBCSinterpreter {
 public:
  std::string name() const override { return "KR"; }
};

}  // namespace chaffsift

#endif
