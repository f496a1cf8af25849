// The reader of one mail folder: takes the raw lines of its message source,
// joins folded header lines, follows the MIME structure of each message,
// chooses the decoder of each part, records the transcript and reports
// parser diagnostics.
#ifndef CHAFFSIFT_MAIL_MAILFOLDER_H
#define CHAFFSIFT_MAIL_MAILFOLDER_H

#include <istream>
#include <list>
#include <memory>
#include <queue>
#include <stack>
#include <string>
#include <string_view>

#include "application/flashTextExtractor.h"
#include "charset/MBCSinterpreter.h"
#include "charset/charsetInterpreters.h"
#include "decoders/MIMEdecoder.h"
#include "decoders/base64MIMEdecoder.h"
#include "decoders/diagnosticsSink.h"
#include "decoders/quotedPrintableMIMEdecoder.h"
#include "dictionary/dictionaryWord.h"
#include "mail/messageSource.h"
#include "mail/transcriptBuffer.h"

namespace chaffsift {

class mailFolder : public diagnosticsSink {
 public:
  // Reads the source openMessageSource chooses for the name.
  mailFolder(const std::string& fileName,
             dictionaryWord::mailCategory folderCategory);
  // Reads a stream the caller keeps alive as an mbox file (tests,
  // in-memory input).
  mailFolder(std::istream* stream, dictionaryWord::mailCategory folderCategory);
  ~mailFolder() override;
  mailFolder(const mailFolder&) = delete;
  mailFolder& operator=(const mailFolder&) = delete;

  // The next line, trailing white space removed and folded header lines
  // joined; false when the folder is exhausted (line is then unspecified).
  bool nextLine(std::string& line);

  // Next decoded byte of the current part, negative at its end. Only while
  // a decoder is active.
  int nextByte();

  // Messages begun so far, an empty message file among them.
  unsigned messagesStarted() const { return nMessages; }
  // The file of the message being read in a Maildir or MH folder; else
  // empty.
  std::string messageName() const { return source->messageName(); }
  // Lines handed out so far, dropped forged fields among them.
  unsigned linesHandedOut() const { return nLines; }
  // The line handed out last begins a message.
  bool lineBeginsMessage() const { return newMessage; }
  // From the beginning of a message up to the first empty line.
  bool inMessageHeader() const { return inHeader; }
  // The current part is handed out byte by byte through nextByte.
  bool inByteStream() const { return byteStreamMode; }
  // The position in the file being read, or -1.
  long long bytesRead() const { return source->bytesRead(); }

  // Raw lines are recorded in the transcript from now on; null stops it.
  // It belongs to the caller.
  void recordTranscript(transcriptBuffer* transcript) { tlist = transcript; }
  // The token parser's message queue, which the reader adds its decoder
  // markers to; it belongs to the caller. Detaching leaves another queue
  // attached.
  void attachMessageQueue(std::list<std::string>* queue) {
    messageQueue = queue;
  }
  void detachMessageQueue(const std::list<std::string>* queue) {
    if (messageQueue == queue) {
      messageQueue = nullptr;
    }
  }
  const std::list<std::string>* attachedMessageQueue() const {
    return messageQueue;
  }

  // Lower-cases ISO 8859-1 capitals in place; the length never changes.
  static void stringCanonicalise(std::string& s);
  // For "name:value" with the name matching fieldName (given in lower
  // case) in any case, stores the first word of the value, lower-cased.
  // value is untouched when the field does not match.
  static bool compareHeaderField(const std::string& line,
                                 std::string_view fieldName,
                                 std::string& value);
  // Finds the first "argumentName=" (given in lower case) and stores its
  // value, quoted or not, with its case kept. False for an unterminated
  // quoted value.
  static bool parseHeaderArgument(const std::string& line,
                                  const std::string& argumentName,
                                  std::string& value);

  // Echoed with --verbose; queued for the transcript with annotation p or d.
  void reportParserDiagnostic(const std::string& text) const override;

  const dictionaryWord::mailCategory category;

 private:
  // Tests reach the part state through it.
  friend struct mailFolderProbe;

  mailFolder(std::unique_ptr<messageSource> folderSource,
             dictionaryWord::mailCategory folderCategory);
  void startMessage();
  // The next raw line of the source, going on to its next message at the
  // end of one; false when the source is used up.
  bool readRawLine(std::string& line, bool& startsMessage);
  // The active decoder has run dry: line becomes the line that ended its
  // part, and the reader returns to reading raw lines.
  void endPart(std::string& line, bool& endedAtEndOfInput, bool& startsMessage);
  void endHeader();
  // The media type, charset, boundary and transfer encoding of the message
  // header, and those of a part header.
  void captureHeaderFields(const std::string& line);
  void capturePartHeaderFields(const std::string& line);
  // A body line that opens a new part switches to its part header.
  void checkPartBoundary(const std::string& line);
  // Chooses and attaches what reads the part whose header has just ended.
  void activatePart();
  void attachDecoder(MIMEdecoder& decoder);
  void clearPartFields();
  // Appends the continuation lines that follow a header line; the first
  // line that is not one waits in lookAheadLine.
  void joinContinuationLines(std::string& line);

  std::unique_ptr<messageSource> source;
  unsigned nLines = 0;
  unsigned nMessages = 0;
  // The line handed out last begins a message.
  bool newMessage = false;
  // A message has begun and its first line not yet handed out.
  bool messageStartPending = false;
  // From the beginning of a message up to the first empty line after it.
  bool inHeader = false;
  std::string lookAheadLine;
  bool haveLookAhead = false;
  bool lookAheadStartsMessage = false;

  // The MIME state of the current message; media types, charsets and
  // encodings in lower case, boundaries without their leading "--".
  std::string headerContentType;
  std::string headerCharset;
  std::string headerTransferEncoding;
  std::string partBoundary;
  bool mimeActive = false;
  bool inPartHeader = false;
  std::stack<std::string> boundaryStack;
  std::string mimeContentType;
  std::string mimeContentTypeCharset;
  std::string mimeBoundary;
  std::string mimeContentTransferEncoding;
  // A header without a Content-Type field is that of a text/plain part;
  // these say whether the message header or the part header had one, and
  // whether the part header began at a boundary line (and not at the end
  // of the input).
  bool headerHasContentType = false;
  bool partHasContentType = false;
  bool partHeaderAtBoundary = false;
  // The active body decoder, or null; points at one of the decoders below.
  MIMEdecoder* mdp = nullptr;
  identityMIMEdecoder identityDecoder;
  base64MIMEdecoder base64Decoder;
  sinkMIMEdecoder sinkDecoder;
  quotedPrintableMIMEdecoder quotedPrintableDecoder;
  // The interpreter applied to body lines, or null; points into the set
  // below.
  MBCSinterpreter* interpreter = nullptr;
  charsetInterpreters interpreters;
  // The extractor of the current binary part, or null; never owned here.
  applicationStringParser* applicationParser = nullptr;
  flashTextExtractor flashExtractor;
  bool byteStreamMode = false;

  // Where raw lines are recorded, and the token parser's message queue;
  // both belong to the caller, null when unused.
  transcriptBuffer* tlist = nullptr;
  std::list<std::string>* messageQueue = nullptr;
};

// The transcript of the message being classified.
extern transcriptBuffer messageTranscript;
// Diagnostics waiting to be written into the transcript.
extern std::queue<std::string> parserDiagnostics;

}  // namespace chaffsift

#endif
