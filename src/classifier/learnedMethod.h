// The learned method: a learnedModel trained message by message, with the
// life of its file: an imported model scores straight from the file's
// bytes, and the messages it keeps are decoded only when training, undoing
// or exporting needs them. Training with it still counts every token in the
// run's dictionary, which --write writes whatever method scores.
#ifndef CHAFFSIFT_CLASSIFIER_LEARNEDMETHOD_H
#define CHAFFSIFT_CLASSIFIER_LEARNEDMETHOD_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "classifier/learnedModel.h"
#include "classifier/scoringMethod.h"
#include "platform/fileBinding.h"
#include "platform/mappedFile.h"
#include "platform/sharedBytes.h"

namespace chaffsift {

class learnedMethod : public scoringMethod {
 public:
  // Also counts what it learns in words when given (not owned; it must
  // outlive this).
  explicit learnedMethod(scoringMethod* words);

  const char* name() const override { return "learned"; }
  // A message learned again takes its new label: it is known by identity.
  bool needsIdentity() const override { return true; }
  // Decodes the kept messages of an imported model; their damage ends the
  // run before anything changes.
  void beginChange() override;
  void learn(const tokenizedMessage& message,
             dictionaryWord::mailCategory category) override;
  void forget(const tokenizedMessage& message,
              dictionaryWord::mailCategory category) override;
  void countMessages(dictionaryWord::mailCategory category, unsigned messages,
                     bool forgotten) override;
  void forgetLabel(dictionaryWord::mailCategory category) override;
  // Nothing: each training changes the model at once.
  void settle() override;
  double junkProbability(const tokenizedMessage& message) const override;
  double explain(const tokenizedMessage& message, std::ostream* log,
                 std::vector<std::string>* wordLines) const override;
  std::unique_ptr<scoringMethod> fresh() const override;

  // Scores with the model file from now on; a file that is no usable model
  // ends the run.
  void importFile(const std::string& name);
  // The imported model's journal (mapped, bound to the model's file) with
  // the summary beside it: when the summary covers the whole journal, the
  // model scores from it, and learns the journal only when something
  // needs more than scores (applyJournal); else it learns the journal
  // now, and returns the summary to keep beside it (empty when there is
  // none to keep).
  std::string readJournal(const sharedBytes& journal,
                          const fileBinding& binding,
                          const sharedBytes& summary);
  // Learns the journal left waiting, if any, from the model's file.
  void applyJournal();
  // The whole model, its kept messages checked first, in the file format.
  void write(std::ostream& os);

  // The message as the model takes it: its distinct tokens' hashes in the
  // order first met, with its identity when wanted (training needs it).
  static learnedModel::message modelMessage(const tokenizedMessage& message,
                                            bool withIdentity);

 private:
  learnedModel& changeable();
  // Ends the run when what was read of the model's file was damaged.
  void endIfDamaged() const;

  scoringMethod* words;
  learnedModel model;
  std::unique_ptr<mappedFile> bytes;  // what the model reads, or null
  std::string fileName;               // the file imported last
  // The journal readJournal left waiting, and the summary scored from.
  sharedBytes waitingJournal;
  fileBinding waitingBinding;
  sharedBytes summaryScored;
};

}  // namespace chaffsift

#endif
