// The reader of one mail folder or message file: splits it into messages and
// lines, joins folded header lines, follows the MIME structure of each
// message, records transcripts and reports parser diagnostics.
#ifndef CHAFFSIFT_MAIL_MAILFOLDER_H
#define CHAFFSIFT_MAIL_MAILFOLDER_H

#include <fstream>
#include <istream>
#include <list>
#include <ostream>
#include <queue>
#include <sstream>
#include <stack>
#include <string>
#include <string_view>

#include "application/flashTextExtractor.h"
#include "charset/MBCSinterpreter.h"
#include "charset/charsetInterpreters.h"
#include "decoders/MIMEdecoder.h"
#include "decoders/base64MIMEdecoder.h"
#include "decoders/quotedPrintableMIMEdecoder.h"
#include "dictionary/dictionaryWord.h"

namespace chaffsift {

class mailFolder {
 public:
  // "-" reads standard input. A file that cannot be opened, or that opens
  // but cannot be read (a directory), ends the run.
  mailFolder(const std::string& fileName,
             dictionaryWord::mailCategory folderCategory);
  // Reads a stream the caller keeps alive (tests, in-memory input).
  mailFolder(std::istream* stream, dictionaryWord::mailCategory folderCategory);
  mailFolder(const mailFolder&) = delete;
  mailFolder& operator=(const mailFolder&) = delete;

  // Starts over on a stream: counters, look-ahead, part state and the
  // caller's lists are reset; the message and MIME flags are left alone.
  void set(std::istream* stream, dictionaryWord::mailCategory folderCategory);

  // The next line, trailing white space removed and folded header lines
  // joined; false when the folder is exhausted (line is then unspecified).
  bool nextLine(std::string& line);

  // Next decoded byte of the current part, negative at its end. Only while
  // a decoder is active.
  int nextByte();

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

  // Writes the recorded lines, leaving out a last line that begins a next
  // message. Needs tlist.
  void writeMessageTranscript(std::ostream& out) const;
  // "-" is standard output. A file that cannot be written is named on
  // standard error and the run goes on.
  void writeMessageTranscript(const std::string& fileName) const;

  // Echoed with --verbose; queued for the transcript with annotation p or d.
  void reportParserDiagnostic(const std::string& text) const;
  void reportParserDiagnostic(const std::ostringstream& text) const;

  std::istream* input = nullptr;
  dictionaryWord::mailCategory category = dictionaryWord::Mail;
  unsigned nLines = 0;
  unsigned nMessages = 0;
  // The line handed out last is a message separator.
  bool newMessage = false;
  // From a message separator up to the first empty line after it.
  bool inHeader = false;
  std::string lookAheadLine;
  bool haveLookAhead = false;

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
  // The current part is handed out byte by byte through nextByte.
  bool byteStreamMode = false;

  // Where raw lines are recorded, and the token parser's message queue;
  // both belong to the caller, null when unused.
  std::list<std::string>* tlist = nullptr;
  std::list<std::string>* messageQueue = nullptr;

 private:
  void startMessage();
  // The active decoder has run dry: line becomes the line that ended its
  // part, and the reader returns to reading raw lines.
  void endPart(std::string& line, bool& endedAtEndOfInput);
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
  void joinContinuationLines(std::string& line, bool forged);
  static bool isForgedHeader(const std::string& line);

  std::ifstream folderFile;
  // A header without a Content-Type field is that of a text/plain part;
  // these say whether the message header or the part header had one, and
  // whether the part header began at a boundary line (and not at the end
  // of the input).
  bool headerHasContentType = false;
  bool partHasContentType = false;
  bool partHeaderAtBoundary = false;
};

// Lines of the transcript of the message being classified.
extern std::list<std::string> messageTranscript;
// Diagnostics waiting to be written into the transcript.
extern std::queue<std::string> parserDiagnostics;

}  // namespace chaffsift

#endif
