// Training: every token of every message in one mail folder is counted in
// the dictionary under the folder's category.
#ifndef CHAFFSIFT_CLI_ADDFOLDER_H
#define CHAFFSIFT_CLI_ADDFOLDER_H

#include <string>

#include "dictionary/dictionaryWord.h"

namespace chaffsift {

// "-" reads standard input. A folder that cannot be opened ends the run.
// The caller recomputes probabilities afterwards.
void addFolder(const std::string& fileName,
               dictionaryWord::mailCategory category);

}  // namespace chaffsift

#endif
