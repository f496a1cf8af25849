// Training: every message of one mail folder is learned under the folder's
// category by the scoring method, or a folder learned before is taken back
// out again to undo its training.
#ifndef CHAFFSIFT_CLASSIFIER_TRAINING_H
#define CHAFFSIFT_CLASSIFIER_TRAINING_H

#include <string>
#include <vector>

#include "classifier/scoringMethod.h"
#include "classifier/trainingJournal.h"
#include "classifier/trainingRecord.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionaryWord.h"

namespace chaffsift {

// Who else takes part in a training beside the method.
struct trainingNotes {
  // What the store learned: notes every message learned, and, for a label
  // it knows completely, lets undoing take back only the messages learned
  // under it (each other one is named on standard error and left alone).
  // Null: nothing is noted or checked.
  trainingRecord* record = nullptr;
  // Each message learned or forgotten is added here when given.
  std::vector<journalEntry>* journal = nullptr;
  // False: the method is left as it is (the steps go to the journal only,
  // to be replayed when the store is needed).
  bool changeMethod = true;
};

// "-" reads standard input. A folder that cannot be opened ends the run.
// The method is not settled here. words is the dictionary whose size
// --verbose reports.
void addFolder(const std::string& fileName,
               dictionaryWord::mailCategory category, scoringMethod& method,
               const dictionary& words, const trainingNotes& notes = {});
// Reads the folder as addFolder does and has the method forget what adding
// it learned: one count per token and the folder's messages from the
// category, never below 0; words then counted in neither category leave
// the dictionary, and the model lets go of the folder's messages it keeps
// under this category.
void removeFolder(const std::string& fileName,
                  dictionaryWord::mailCategory category, scoringMethod& method,
                  const dictionary& words, const trainingNotes& notes = {});

}  // namespace chaffsift

#endif
