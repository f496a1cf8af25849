// Measuring a set-up on messages whose category is known: scoring every
// message of a labelled folder against what the run has learned, and
// cross-validation over the folders trained in the run. The scores go into
// an accuracy report.
#ifndef CHAFFSIFT_CLI_EVALUATION_H
#define CHAFFSIFT_CLI_EVALUATION_H

#include <string>
#include <vector>

#include "classifier/accuracyReport.h"
#include "dictionary/dictionaryWord.h"

namespace chaffsift {

class learnedModel;

struct trainedFolder {
  std::string name;
  dictionaryWord::mailCategory category;
};

// Scores every message of the folder, known to be of this category, with
// the settled model when one is given, else with the dictionary; the caller
// has brought the dictionary's probabilities up to date.
void examineFolder(const std::string& name,
                   dictionaryWord::mailCategory category,
                   const learnedModel* model, accuracyReport& report);

// k-fold cross-validation: every message of the folders goes into fold
// (identity mod k); each fold is scored by a dictionary, or with learned
// set a model, trained afresh on the other folds alone.
void crossValidate(const std::vector<trainedFolder>& folders, unsigned k,
                   bool learned, accuracyReport& report);

}  // namespace chaffsift

#endif
