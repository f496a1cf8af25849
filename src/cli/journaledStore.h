// The store a run extends through its journal (--update): training and
// undoing are appended to NAME.journal under the run's lock instead of
// rewriting NAME, and the store itself is read only when an option needs
// it. Past a bound the journal is folded: the store is written whole and a
// fresh journal begins. Also the side files every store read or written
// whole carries: its training record and its journal (with a dictionary's,
// the summary of its words).
#ifndef CHAFFSIFT_CLI_JOURNALEDSTORE_H
#define CHAFFSIFT_CLI_JOURNALEDSTORE_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "classifier/trainingJournal.h"
#include "dictionary/dictionaryWord.h"
#include "platform/fileBinding.h"

namespace chaffsift {

class dictionaryMethod;
class runState;

class journaledStore {
 public:
  // A learned model or a dictionary.
  journaledStore(std::string fileName, bool learnedModel);
  // Reads what the store learned (its record and its journal's steps) and
  // how its file stands; the store itself waits for load().
  void open(runState& run);

  // Trains or undoes the folder into the journal (and into the method too
  // once the store was read).
  void train(runState& run, const char* folder,
             dictionaryWord::mailCategory category, bool removing);
  // Reads the store and replays its journal, once.
  void load(runState& run);
  // The store was just written whole under this name: when it is this
  // store, a fresh journal now extends the new file.
  void written(const std::string& fileName);

  // Journal bytes past which the writer folds, for a store of this size:
  // reading a dictionary's journal then costs no more than reading an
  // eighth of the dictionary again; a model's journal, which is learned
  // again, holds about twenty messages at most.
  static std::size_t foldBound(std::size_t storeSize, bool model);

  // Whether the store has been read in.
  bool isLoaded() const { return loaded; }

 private:
  void fold(runState& run);

  std::string name;
  bool model;
  bool exists = false;
  bool loaded = false;
  fileBinding binding;
  mode_t mode = 0600;
  // The journal's state: whether it is bound to the store, where its last
  // whole record ends (its entries are not kept).
  trainingJournal::contents journal;
  // Extends the summary kept beside a dictionary's journal to the records
  // just appended.
  void summarize();
};

// The model just imported from name, bound by binding: scores from the
// summary of its journal when that covers it, the journal then learned
// only when an option needs more (applyDeferredReads), else learns the
// journal now and writes the summary for the classifications after; and
// leaves merging its training record into the run's (a store without one
// makes the record unknown) to applyDeferredReads.
void readModelSideFiles(runState& run, const std::string& name);
// The same for a dictionary read under name; the record and the journal
// wait, the journal with the dictionary method (which rates one message
// from it directly), until applyDeferredReads.
void readDictionarySideFiles(runState& run, const std::string& name,
                             dictionaryMethod& counts);
// Merges the record and replays the journal a dictionary read left
// waiting; every option but those that set or rate calls it first.
void applyDeferredReads(runState& run);
// The store just written whole under name: its training record beside it,
// and the journal of an updated store of that name begins again.
void writeStoreSideFiles(runState& run, const std::string& name);

// Before undoing under a label the run's record does not know completely:
// says once a run that undoing goes unchecked.
void sayIfUndoUnchecked(runState& run, dictionaryWord::mailCategory label);

int updateOption(runState& run, const char* name);

}  // namespace chaffsift

#endif
