// Where the reader's raw lines come from: an mbox file, a Maildir or MH
// folder, or a single message. Each source says where its messages begin,
// at a line (an mbox separator) or on going on to a file of its own; the
// body decoders read a part's lines through the same source.
#ifndef CHAFFSIFT_MAIL_MESSAGESOURCE_H
#define CHAFFSIFT_MAIL_MESSAGESOURCE_H

#include <memory>
#include <string>

#include "decoders/rawLineSource.h"

namespace chaffsift {

class messageSource : public rawLineSource {
 public:
  // Goes on to the next message of a source that keeps each message by
  // itself: true when one begins, its lines following; false when none is
  // left, and always for an mbox file, whose messages begin at lines.
  virtual bool startNextMessage() = 0;
  // A line that begins "From " begins a message.
  virtual bool linesSeparateMessages() const = 0;
  // The position in the file being read, or -1 where it has none to give.
  virtual long long bytesRead() = 0;
  // The file of the message being read, for a source that keeps each
  // message in a file of its own; else empty.
  virtual std::string messageName() const { return std::string(); }
};

// The source for a name on the command line. "-" reads standard input. A
// directory holding cur/ and new/ is a Maildir, any other directory an MH
// folder: each of their message files is one message. A file or standard
// input whose first line is a header field is one message; anything else
// is an mbox file. A file or directory that cannot be opened or listed ends
// the run. The name given is followed through links, nothing inside a
// directory is: a message file (or a Maildir's cur/ or new/) that is a
// link, or that cannot be opened, is named on standard error and passed
// over.
std::unique_ptr<messageSource> openMessageSource(const std::string& fileName);

}  // namespace chaffsift

#endif
