#include "cli/addFolder.h"

#include <iostream>

#include "dictionary/dictionary.h"
#include "mail/mailFolder.h"
#include "settings/settings.h"
#include "tokenizer/tokenDefinition.h"
#include "tokenizer/tokenParser.h"

namespace chaffsift {

void addFolder(const std::string& fileName,
               dictionaryWord::mailCategory category) {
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
  while (parser.nextToken(word)) {
    dict.add(word, category);
    tokens++;
  }
  messageCount[category] =
      saturatingAdd(messageCount[category], folder.nMessages);
  if (verbose) {
    std::cerr << "  Added " << folder.nMessages << " messages, " << tokens
              << " tokens in " << folder.nLines << " lines.\n";
    std::cerr << "  Dictionary contains " << dict.size() << " unique tokens.\n";
  }
}

}  // namespace chaffsift
