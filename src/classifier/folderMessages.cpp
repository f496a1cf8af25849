#include "classifier/folderMessages.h"

#include <utility>

#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

folderMessages::folderMessages(const std::string& fileName,
                               dictionaryWord::mailCategory category)
    : folder(fileName, category), parser(&folder, &isoToken, &asciiToken) {}

bool folderMessages::next(tokenizedMessage& message) {
  message.clear();
  if (havePending) {
    std::swap(message.slot(), pending);
    havePending = false;
  } else {
    if (!parser.nextToken(message.slot())) {
      return false;
    }
    pendingMessage = folder.messagesStarted();
    pendingName = folder.messageName();
  }
  currentName.swap(pendingName);
  message.add();
  // A token belongs to the message whose separator the reader passed last;
  // the first token of the next message waits for the next call. Tokens
  // are read straight into the message: no copy per token.
  const unsigned current = pendingMessage;
  delivered = current;
  while (parser.nextToken(message.slot())) {
    if (folder.messagesStarted() != current) {
      std::swap(message.slot(), pending);
      havePending = true;
      pendingMessage = folder.messagesStarted();
      pendingName = folder.messageName();
      break;
    }
    message.add();
  }
  return true;
}

}  // namespace chaffsift
