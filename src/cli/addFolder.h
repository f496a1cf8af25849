// Training: every token of every message in one mail folder is counted in
// the dictionary under the folder's category, or taken away again to undo
// a training.
#ifndef CHAFFSIFT_CLI_ADDFOLDER_H
#define CHAFFSIFT_CLI_ADDFOLDER_H

#include <string>

#include "dictionary/dictionaryWord.h"

namespace chaffsift {

// "-" reads standard input. A folder that cannot be opened ends the run.
// The caller recomputes probabilities afterwards.
void addFolder(const std::string& fileName,
               dictionaryWord::mailCategory category);
// Reads the folder as addFolder does and takes away what adding it put in:
// one count per token and the folder's messages from the category, never
// below 0. Words then counted in neither category leave the dictionary.
void removeFolder(const std::string& fileName,
                  dictionaryWord::mailCategory category);

}  // namespace chaffsift

#endif
