// A mail folder cut into its messages as the token parser sees them: one
// tokenizedMessage at a time, for training, examining and cross-validation
// alike, so that a message read again, from any folder, is recognised.
#ifndef CHAFFSIFT_CLASSIFIER_FOLDERMESSAGES_H
#define CHAFFSIFT_CLASSIFIER_FOLDERMESSAGES_H

#include <string>

#include "classifier/tokenizedMessage.h"
#include "dictionary/dictionaryWord.h"
#include "mail/mailFolder.h"
#include "platform/fnv1a.h"
#include "tokenizer/tokenParser.h"

namespace chaffsift {

class folderMessages {
 public:
  // "-" reads standard input. A folder that cannot be opened ends the run.
  folderMessages(const std::string& fileName,
                 dictionaryWord::mailCategory category);
  folderMessages(const folderMessages&) = delete;
  folderMessages& operator=(const folderMessages&) = delete;

  // The next message that has any tokens; false at the end of the folder.
  bool next(tokenizedMessage& message);

  // The number of the message next() returned last, counted from 1 as the
  // reader counts the messages it started.
  unsigned messageNumber() const { return delivered; }

  // The reader: its message and line counts, its position.
  const mailFolder& source() const { return folder; }
  // The file of the message next() gave last, in a Maildir or MH folder;
  // else empty.
  const std::string& messageName() const { return currentName; }

 private:
  mailFolder folder;
  tokenParser parser;
  // The first token of the next message, read to find this one's end.
  dictionaryWord pending;
  bool havePending = false;
  unsigned pendingMessage = 0;
  std::string pendingName;
  std::string currentName;
  unsigned delivered = 0;
};

}  // namespace chaffsift

#endif
