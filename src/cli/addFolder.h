// Training: every token of every message in one mail folder is counted in
// the dictionary under the folder's category, and with a learned model each
// message is kept in it as an example; or a folder's counts are taken away
// again to undo a training.
#ifndef CHAFFSIFT_CLI_ADDFOLDER_H
#define CHAFFSIFT_CLI_ADDFOLDER_H

#include <string>

#include "dictionary/dictionaryWord.h"

namespace chaffsift {

class learnedModel;

// "-" reads standard input. A folder that cannot be opened ends the run.
// The caller recomputes probabilities afterwards. The model, when given,
// is not refitted here.
void addFolder(const std::string& fileName,
               dictionaryWord::mailCategory category,
               learnedModel* model = nullptr);
// Reads the folder as addFolder does and takes away what adding it put in:
// one count per token and the folder's messages from the category, never
// below 0. Words then counted in neither category leave the dictionary.
// The model, when given, lets go of the folder's messages it keeps under
// this category; it is not refitted here either.
void removeFolder(const std::string& fileName,
                  dictionaryWord::mailCategory category,
                  learnedModel* model = nullptr);

}  // namespace chaffsift

#endif
