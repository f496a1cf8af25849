// Sources that read one stream: an mbox file, whose "From " lines begin its
// messages, and a single message. The line that told them apart may have
// been read already; it is handed out first.
#ifndef CHAFFSIFT_MAIL_STREAMMESSAGESOURCE_H
#define CHAFFSIFT_MAIL_STREAMMESSAGESOURCE_H

#include <fstream>
#include <istream>
#include <memory>
#include <string>

#include "mail/messageSource.h"

namespace chaffsift {

class streamMessageSource : public messageSource {
 public:
  // Reads a stream the caller keeps alive (standard input, tests).
  explicit streamMessageSource(std::istream* stream) : input(stream) {}
  // Reads, and closes in the end, a file opened by the caller.
  explicit streamMessageSource(std::ifstream&& opened);
  // Reads standard input through a stream of its own, which has no
  // position to give.
  explicit streamMessageSource(std::unique_ptr<std::istream> standardInput);
  streamMessageSource(const streamMessageSource&) = delete;
  streamMessageSource& operator=(const streamMessageSource&) = delete;

  // line is handed out before the rest of the stream.
  void unreadLine(std::string line);
  bool lineEnded() const override { return !input->eof(); }
  // Standard input is left alone: asking it for its position would drop a
  // byte pushed back into it.
  long long bytesRead() override;

 protected:
  bool readLine(std::string& line);

 private:
  std::ifstream file;
  std::unique_ptr<std::istream> owned;
  std::istream* input;
  std::string unread;
  bool haveUnread = false;
};

class mboxMessageSource : public streamMessageSource {
 public:
  using streamMessageSource::streamMessageSource;
  bool nextRawLine(std::string& line, bool& startsMessage) override;
  bool startNextMessage() override { return false; }
  bool linesSeparateMessages() const override { return true; }
};

// The whole stream is one message, which begins before its first line.
class singleMessageSource : public streamMessageSource {
 public:
  using streamMessageSource::streamMessageSource;
  bool nextRawLine(std::string& line, bool& startsMessage) override;
  bool startNextMessage() override;
  bool linesSeparateMessages() const override { return false; }

 private:
  bool started = false;
};

}  // namespace chaffsift

#endif
