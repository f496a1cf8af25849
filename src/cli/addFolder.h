// Training: every token of every message in one mail folder is counted in
// the dictionary under the folder's category, and with a learned model each
// message is kept in it as an example.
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

}  // namespace chaffsift

#endif
