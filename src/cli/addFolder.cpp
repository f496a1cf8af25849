#include "cli/addFolder.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <utility>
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
  // The message being read, for the model: its identity so far and the
  // hashes of its tokens.
  std::vector<std::uint32_t> hashes;
  std::uint64_t identity = folderMessages::identityStart;
  unsigned messageNumber = 0;
  const auto keepMessage = [&]() {
    if (model != nullptr && !hashes.empty()) {
      std::sort(hashes.begin(), hashes.end());
      hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
      model->train(identity, category == dictionaryWord::Junk,
                   std::move(hashes));
    }
    hashes.clear();
    identity = folderMessages::identityStart;
  };
  while (parser.nextToken(word)) {
    if (model != nullptr) {
      if (folder.nMessages != messageNumber) {
        keepMessage();
        messageNumber = folder.nMessages;
      }
      hashes.push_back(learnedModel::tokenHash(word.text));
      identity = folderMessages::identityStep(identity, word.text);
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
