// The reader of one mail folder or message file: splits it into messages and
// lines, joins folded header lines, follows the MIME structure of each
// message, records transcripts and reports parser diagnostics.
#ifndef CHAFFSIFT_MAIL_MAILFOLDER_H
#define CHAFFSIFT_MAIL_MAILFOLDER_H

#include <fstream>
#include <istream>
#include <list>
#include <queue>
#include <sstream>
#include <string>

#include "dictionary/dictionaryWord.h"

namespace chaffsift {

class MIMEdecoder;
class applicationStringParser;

class mailFolder {
 public:
  // "-" reads standard input; a file that cannot be opened ends the run.
  mailFolder(const std::string& fileName,
             dictionaryWord::mailCategory folderCategory);
  // Reads a stream the caller keeps alive (tests, in-memory input).
  mailFolder(std::istream* stream, dictionaryWord::mailCategory folderCategory);
  mailFolder(const mailFolder&) = delete;
  mailFolder& operator=(const mailFolder&) = delete;

  void set(std::istream* stream, dictionaryWord::mailCategory folderCategory);

  // Next decoded byte of the current part, negative at its end. Only while
  // a decoder is active.
  int nextByte();

  // Echoed with --verbose; queued for the transcript with annotation p or d.
  void reportParserDiagnostic(const std::string& text) const;
  void reportParserDiagnostic(const std::ostringstream& text) const;

  std::istream* input = nullptr;
  dictionaryWord::mailCategory category = dictionaryWord::Mail;
  unsigned nLines = 0;
  unsigned nMessages = 0;
  bool newMessage = false;
  bool inHeader = false;
  bool byteStreamMode = false;
  // The active body decoder and extractor, or null; never owned here.
  MIMEdecoder* mdp = nullptr;
  applicationStringParser* applicationParser = nullptr;
  // Where raw lines are recorded, and the token parser's message queue;
  // both belong to the caller, null when unused.
  std::list<std::string>* tlist = nullptr;
  std::list<std::string>* messageQueue = nullptr;

 private:
  std::ifstream folderFile;
};

// Lines of the transcript of the message being classified.
extern std::list<std::string> messageTranscript;
// Diagnostics waiting to be written into the transcript.
extern std::queue<std::string> parserDiagnostics;

}  // namespace chaffsift

#endif
