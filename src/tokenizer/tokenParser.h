// Cuts what a mail folder reader delivers into tokens: decoded text line by
// line with the classes of one token definition, binary parts byte by byte
// with another. Removes HTML comments from HTML messages, lowers every token
// and keeps, when asked, the current message's lines for diagnostics.
#ifndef CHAFFSIFT_TOKENIZER_TOKENPARSER_H
#define CHAFFSIFT_TOKENIZER_TOKENPARSER_H

#include <list>
#include <string>

#include "dictionary/dictionaryWord.h"
#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

class mailFolder;

class tokenParser {
 public:
  // Neither the reader nor the definitions are owned; they must outlive the
  // parser. The length settings are written into both definitions, and with
  // a diagnostics file named the reader is told to add its lines to
  // messageQueue.
  tokenParser(mailFolder* folder, tokenDefinition* textDefinition,
              tokenDefinition* streamDefinition);
  // Detaches messageQueue from the reader, which may live on.
  ~tokenParser();
  tokenParser(const tokenParser&) = delete;
  tokenParser& operator=(const tokenParser&) = delete;

  // Stores the next token in w (counts 0, probability -1) and returns true;
  // false at the end of the folder, then and ever after, w left alone.
  bool nextToken(dictionaryWord& w);
  // At the end, or the reader's last line began a new message.
  bool isNewMessage() const;
  // Empties messageQueue but for the first line of a new message.
  void clearMessageQueue();

  mailFolder* source;
  std::string line;
  std::size_t pos = 0;
  bool atEnd = false;
  bool inHTML = false;
  bool inComment = false;
  tokenDefinition* td;
  tokenDefinition* btd;
  bool saveDiagnostics = false;
  // The current message's lines, token trace and the reader's markers.
  std::list<std::string> messageQueue;

 private:
  // One pass over the byte stream; true with a candidate in token.
  bool scanBytes();
  // One pass over the lines; true with a candidate in token.
  bool scanLine();
  void skipByte();
  void readLine();
  void deliver(dictionaryWord& w);

  std::string token;
  unsigned numericCount = 0;
};

}  // namespace chaffsift

#endif
