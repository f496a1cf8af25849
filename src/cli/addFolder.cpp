#include "cli/addFolder.h"

#include <cstdlib>
#include <iostream>

namespace chaffsift {

// Placeholder until the mail folder reader lands.
void addFolder(const std::string& fileName,
               dictionaryWord::mailCategory /*category*/) {
  std::cerr << "Training is not built yet: " << fileName << '\n';
  std::exit(1);
}

}  // namespace chaffsift
