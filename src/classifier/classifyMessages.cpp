#include "classifier/classifyMessages.h"

#include <iomanip>
#include <iostream>

#include "classifier/classifyMessage.h"
#include "dictionary/dictionary.h"
#include "mail/mailFolder.h"
#include "settings/settings.h"

namespace chaffsift {

double classifyMessages(const char* fileName, const learnedModel* model) {
  mailFolder folder(fileName, dictionaryWord::Mail);
  double p;
  {
    // A negative count reads as a very large one: every token decides.
    classifyMessage classifier(folder, dict,
                               static_cast<unsigned>(significantWords),
                               novelWordProbability);
    classifier.useModel(model);
    p = classifier.classifyThis();
  }
  if (verbose) {
    std::cerr << "Message junk probability: " << std::setprecision(5) << p
              << '\n';
  }
  return p;
}

}  // namespace chaffsift
