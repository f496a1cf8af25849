#include "classifier/classifyMessages.h"

#include <cstdlib>
#include <iostream>

namespace chaffsift {

// Placeholder until the mail folder reader lands.
double classifyMessages(const char* fileName) {
  std::cerr << "Classification is not built yet: " << fileName << '\n';
  std::exit(1);
}

}  // namespace chaffsift
