// The scoring methods of a run: the one place that knows the kinds. It
// keeps the dictionary method over the run's dictionary and, once asked
// for, the learned method, which also counts in that dictionary; the one
// chosen scores. A new kind is one more pair and a few lines here.
#ifndef CHAFFSIFT_CLASSIFIER_SCORINGMETHODS_H
#define CHAFFSIFT_CLASSIFIER_SCORINGMETHODS_H

#include <memory>
#include <ostream>
#include <string>

#include "classifier/dictionaryMethod.h"
#include "classifier/scoringMethod.h"
#include "dictionary/dictionary.h"
#include "platform/fileBinding.h"
#include "platform/sharedBytes.h"

namespace chaffsift {

class learnedMethod;

class scoringMethods {
 public:
  // words must outlive this.
  explicit scoringMethods(dictionary& words);
  ~scoringMethods();
  scoringMethods(const scoringMethods&) = delete;
  scoringMethods& operator=(const scoringMethods&) = delete;

  // The method that scores now; the dictionary method at first.
  scoringMethod& current() { return *chosen; }
  // The dictionary method, whatever scores: the dictionary options work on
  // its words.
  dictionaryMethod& dictionaryCounts() { return counts; }

  // Chooses a method by its name; false, with nothing changed, for a name
  // no method has.
  bool choose(const std::string& name);
  // The names choose takes, as an option error lists them.
  static const char* names() { return "default or learned"; }

  // Scores with the model in this file from now on (the learned method).
  void importModel(const std::string& name);
  // The imported model's journal and its summary (see
  // learnedMethod::readJournal): the summary to keep, if any.
  std::string readModelJournal(const sharedBytes& journal,
                               const fileBinding& binding,
                               const sharedBytes& summary);
  // Learns a model journal left waiting, before the run's dictionary,
  // which also counts it, is read or rates.
  void applyModelJournal();
  // Checks what exporting the model will need (its damage ends the run),
  // so that it happens before the file is created.
  void prepareModelExport();
  // The model in its file format.
  void exportModel(std::ostream& os);

 private:
  learnedMethod& learned();

  dictionaryMethod counts;
  std::unique_ptr<learnedMethod> model;
  scoringMethod* chosen;
};

}  // namespace chaffsift

#endif
