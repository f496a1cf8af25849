// The classification runs behind --classify and --test: open the file, rate
// everything in it as one message, hand back the junk probability; or rate
// each message of a Maildir or MH folder by itself.
#ifndef CHAFFSIFT_CLASSIFIER_CLASSIFYMESSAGES_H
#define CHAFFSIFT_CLASSIFIER_CLASSIFYMESSAGES_H

#include <ostream>

#include "classifier/scoringMethod.h"

namespace chaffsift {

// "-" reads standard input. A file that cannot be opened ends the run.
// The method must be ready to rate one message.
double classifyMessages(const char* fileName, const scoringMethod& method);

// One line for each message of the folder that has any tokens: "Junk
// probability", its probability, a tab and the message file's name, with
// control characters escaped. No transcript or diagnostics file is written.
void testFolder(const char* folderName, const scoringMethod& method,
                std::ostream& os);

}  // namespace chaffsift

#endif
