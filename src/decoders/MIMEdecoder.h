// Body decoders: each reads the raw lines of one MIME part straight from the
// folder stream, up to the line that ends the part, and hands out the decoded
// content as lines (text) or bytes (binary parts). The reader owns one of
// each variant and re-attaches it to every part that needs it.
#ifndef CHAFFSIFT_DECODERS_MIMEDECODER_H
#define CHAFFSIFT_DECODERS_MIMEDECODER_H

#include <istream>
#include <list>
#include <ostream>
#include <string>

namespace chaffsift {

class mailFolder;

class MIMEdecoder {
 public:
  MIMEdecoder() = default;
  virtual ~MIMEdecoder() = default;

  virtual std::string name() const = 0;
  virtual void resetDecodeErrors() { decodeErrors = 0; }
  virtual int getDecodeErrors() const { return decodeErrors; }
  virtual std::string getTerminatorSentinel() const {
    return terminatorSentinel;
  }
  virtual bool isEndOfFile() const { return endOfFile; }
  virtual unsigned getEncodedLineCount() const { return encodedLineCount; }
  // Next decoded byte, 0 to 255, or negative when the part has no more data.
  virtual int getDecodedChar() = 0;
  // Next decoded line without its line end; false at the end of the part.
  virtual bool getDecodedLine(std::string& line);
  virtual void saveDecodedStream(std::ostream& out);
  virtual void saveDecodedStream(const std::string& fileName);
  // Reads the part's next raw line into encodedLine; false at its end.
  virtual bool getNextEncodedLine();

  // Attaches the decoder to a new part. The stream, reader and transcript
  // are not owned and must outlive the part.
  void set(std::istream* newInput, mailFolder* owner,
           const std::string& newSentinel,
           std::list<std::string>* newTranscript);

 protected:
  std::istream* input = nullptr;
  std::string sentinel;
  bool atEnd = false;
  bool endOfFile = false;
  int decodeErrors = 0;
  std::string encodedLine;
  unsigned linePos = 0;
  unsigned encodedLineCount = 0;
  bool havePushback = false;
  int pushbackChar = 0;
  std::string terminatorSentinel;
  std::list<std::string>* transcript = nullptr;
  mailFolder* mf = nullptr;
};

}  // namespace chaffsift

#endif
