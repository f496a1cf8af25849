#include "classifier/training.h"

#include <iostream>

#include "classifier/folderMessages.h"
#include "classifier/progressLine.h"
#include "classifier/tokenizedMessage.h"
#include "dictionary/dictionary.h"
#include "settings/escapeControls.h"
#include "settings/settings.h"

namespace chaffsift {

namespace {

void countFolder(const std::string& fileName,
                 dictionaryWord::mailCategory category, bool removing,
                 scoringMethod& method, const dictionary& words) {
  method.beginChange();
  if (verbose) {
    std::cerr << (removing ? "Removing folder " : "Adding folder ")
              << escapeControls(fileName) << " as "
              << dictionaryWord::categoryName(category) << ":\n";
  }
  // Training writes no diagnostics file: what the parser collects for one
  // goes when the parser goes.
  folderMessages messages(fileName, category);
  const mailFolder& folder = messages.source();
  tokenizedMessage message(method.needsIdentity());
  unsigned long tokens = 0;
  progressLine progress(fileName);
  unsigned messagesShown = 0;
  while (messages.next(message)) {
    if (removing) {
      method.forget(message, category);
    } else {
      method.learn(message, category);
    }
    for (std::size_t i = 0; i < message.size(); i++) {
      tokens += message.occurrences(i);
    }
    if (folder.messagesStarted() != messagesShown && progress.due()) {
      messagesShown = folder.messagesStarted();
      progress.update(messagesShown, folder.bytesRead());
    }
  }
  progress.finish();
  method.countMessages(category, folder.messagesStarted(), removing);
  if (verbose) {
    std::cerr << (removing ? "  Removed " : "  Added ")
              << folder.messagesStarted() << " messages, " << tokens
              << " tokens in " << folder.linesHandedOut() << " lines.\n";
    std::cerr << "  Dictionary contains " << words.size()
              << " unique tokens.\n";
  }
}

}  // namespace

void addFolder(const std::string& fileName,
               dictionaryWord::mailCategory category, scoringMethod& method,
               const dictionary& words) {
  countFolder(fileName, category, false, method, words);
}

void removeFolder(const std::string& fileName,
                  dictionaryWord::mailCategory category, scoringMethod& method,
                  const dictionary& words) {
  countFolder(fileName, category, true, method, words);
}

}  // namespace chaffsift
