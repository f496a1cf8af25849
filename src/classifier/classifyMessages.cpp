#include "classifier/classifyMessages.h"

#include <iomanip>
#include <iostream>

#include "classifier/classifyMessage.h"
#include "classifier/folderMessages.h"
#include "classifier/tokenizedMessage.h"
#include "mail/mailFolder.h"
#include "settings/escapeControls.h"
#include "settings/settings.h"

namespace chaffsift {

void testFolder(const char* folderName, const scoringMethod& method,
                std::ostream& os) {
  folderMessages messages(folderName, dictionaryWord::Mail);
  tokenizedMessage message;
  while (messages.next(message)) {
    os << "Junk probability " << method.junkProbability(message) << '\t'
       << escapeControls(messages.messageName()) << '\n';
  }
}

double classifyMessages(const char* fileName, const scoringMethod& method) {
  mailFolder folder(fileName, dictionaryWord::Mail);
  double p;
  {
    classifyMessage classifier(folder, method);
    p = classifier.classifyThis();
  }
  if (verbose) {
    std::cerr << "Message junk probability: " << std::setprecision(5) << p
              << '\n';
  }
  return p;
}

}  // namespace chaffsift
