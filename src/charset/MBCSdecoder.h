// Multi-byte character decoders: read the bytes of one line and hand out
// character codes one call at a time, -1 when the line is used up or an error
// makes the rest of it unusable. Each variant knows one encoding; the
// interpreters turn the codes into token text.
#ifndef CHAFFSIFT_CHARSET_MBCSDECODER_H
#define CHAFFSIFT_CHARSET_MBCSDECODER_H

#include <cstddef>
#include <string>

namespace chaffsift {

class MBCSdecoder {
 public:
  MBCSdecoder() = default;
  virtual ~MBCSdecoder() = default;

  // First word of the decoder's reports on standard error.
  virtual std::string name() const = 0;
  // The line is not copied: it must stay alive and unchanged until the
  // decoder has returned -1 or is given another line.
  virtual void setSource(const std::string& line);
  // Hook for state that belongs to one line; no decoder of the family has any.
  virtual void reset() {}
  // Next character code, or -1 at the end of the line.
  virtual int getNextDecodedChar() = 0;
  // Next byte of the line, 0 to 255, or -1 (position unchanged) at its end.
  virtual int getNextEncodedByte();
  // n bytes (1 to 4), most significant first, or -1 when the line ends
  // among them; the bytes read stay consumed. Four bytes with the top bit
  // set come out negative, and FF FF FF FF cannot be told from the end.
  virtual int getNextNBytes(unsigned n);
  virtual int getNext2Bytes() { return getNextNBytes(2); }
  virtual int getNext3Bytes() { return getNextNBytes(3); }
  virtual int getNext4Bytes() { return getNextNBytes(4); }
  // Ends the line: the next byte read returns -1.
  virtual void discardLine();

 protected:
  // Writes name() and text as one line on standard error, with --verbose,
  // unless the part has had its share of messages (decoderMessageLimit.h).
  void report(const char* text) const;
  // The same, whatever --verbose says.
  void reportAlways(const char* text) const;

  const std::string* source = nullptr;
  std::size_t position = 0;
};

// Marks the decoders of Unicode encodings.
class Unicode_MBCSdecoder : public MBCSdecoder {};

}  // namespace chaffsift

#endif
