#include "cli/addFolder.h"

#include <iostream>
#include <string>
#include <vector>

#include "classifier/folderMessages.h"
#include "classifier/learnedModel.h"
#include "dictionary/dictionary.h"
#include "mail/mailFolder.h"
#include "settings/settings.h"
#include "tokenizer/tokenDefinition.h"
#include "tokenizer/tokenParser.h"

namespace chaffsift {

void addFolder(const std::string& fileName,
               dictionaryWord::mailCategory category, learnedModel* model) {
  if (verbose) {
    std::cerr << "Adding folder " << fileName << " as "
              << dictionaryWord::categoryName(category) << ":\n";
  }
  mailFolder folder(fileName, category);
  tokenParser parser(&folder, &isoToken, &asciiToken);
  // Training writes no diagnostics file: what the parser collects for one
  // goes when the parser goes.
  dictionaryWord word;
  unsigned long tokens = 0;
  // The tokens of the message being read, for the model.
  std::vector<std::string> message;
  unsigned messageNumber = 0;
  const auto keepMessage = [&]() {
    if (model != nullptr && !message.empty()) {
      model->train(folderMessages::identityOf(message),
                   category == dictionaryWord::Junk,
                   learnedModel::hashesOf(message));
    }
    message.clear();
  };
  while (parser.nextToken(word)) {
    if (model != nullptr) {
      if (folder.nMessages != messageNumber) {
        keepMessage();
        messageNumber = folder.nMessages;
      }
      message.push_back(word.text);
    }
    dict.add(word, category);
    tokens++;
  }
  keepMessage();
  messageCount[category] =
      saturatingAdd(messageCount[category], folder.nMessages);
  if (verbose) {
    std::cerr << "  Added " << folder.nMessages << " messages, " << tokens
              << " tokens in " << folder.nLines << " lines.\n";
    std::cerr << "  Dictionary contains " << dict.size() << " unique tokens.\n";
  }
}

}  // namespace chaffsift
