#include "cli/journaledStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>

#include "classifier/journalSummary.h"
#include "classifier/training.h"
#include "cli/dictionaryOptions.h"
#include "cli/optionTable.h"
#include "cli/runState.h"
#include "cli/scoringOptions.h"
#include "dictionary/dictionary.h"
#include "platform/safeOutputFile.h"
#include "platform/sharedBytes.h"
#include "settings/escapeControls.h"
#include "settings/fatalError.h"

namespace chaffsift {

namespace {

// The permission bits of the store, which its side files take.
mode_t modeOf(const std::string& name) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) {
    return privateFile;
  }
  return info.st_mode & 0777;
}

bool sameName(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::weakly_canonical(a, ignored) ==
         std::filesystem::weakly_canonical(b, ignored);
}

// The store's record merged into the run's, then its journal's steps on
// it; a store without a record that fits this file leaves the run's
// unknown.
void mergeRecord(runState& run, const std::string& name,
                 const fileBinding& binding,
                 const std::vector<trainingRecord::step>& journalSteps) {
  trainingRecord stored;
  if (!trainingRecord::decodeFile(trainingRecord::nameFor(name), binding,
                                  stored)) {
    run.record.lose();
    return;
  }
  run.record.merge(std::move(stored));
  run.record.apply(journalSteps);
}

// What a store read from name keeps beside it.
struct sideFiles {
  fileBinding binding;
  sharedBytes journal;
  sharedBytes summary;
};

// The store's journal and its summary, both mapped (a journal file only
// grows in place, a summary is only ever replaced whole), the summary
// after the journal: a dictionary's writer extends the journal before the
// summary, so that the summary read covers no record this reader lacks
// (one that does is left unread). Merging the store's record waits for an
// option that needs it (applyDeferredReads), with the journal's steps. False,
// the run's record unknown, when the store cannot be looked at.
bool readSideFiles(runState& run, const std::string& name, sideFiles& read) {
  if (!fileBinding::of(name, read.binding)) {
    run.record.lose();
    return false;
  }
  read.journal = sharedBytes::mapped(trainingJournal::nameFor(name), "journal");
  if (read.journal.bytes.size() > trainingJournal::headerSize) {
    read.summary =
        sharedBytes::mapped(journalSummary::nameFor(name), "journal summary");
  }
  run.deferredRecord = [&run, name, binding = read.binding,
                        journal = read.journal] {
    mergeRecord(
        run, name, binding,
        trainingJournal::recordSteps(
            trainingJournal::parse(journal.bytes, binding, false).entries));
  };
  return true;
}

}  // namespace

void readModelSideFiles(runState& run, const std::string& name) {
  sideFiles read;
  if (!readSideFiles(run, name, read)) {
    return;
  }
  const std::string fresh =
      run.methods.readModelJournal(read.journal, read.binding, read.summary);
  // Kept for the classifications after this one, which then need not
  // learn the journal again. Only a shortcut: written without waiting for
  // the disk, and a directory that refuses it changes nothing.
  if (!fresh.empty()) {
    safeOutputFile::writeSideFile(journalSummary::nameFor(name), fresh,
                                  modeOf(name), false);
  }
}

void readDictionarySideFiles(runState& run, const std::string& name,
                             dictionaryMethod& counts) {
  sideFiles read;
  // Rating one message needs neither the record nor most of the journal:
  // the dictionary method rates it from the summary and the journal.
  if (readSideFiles(run, name, read) && !read.journal.bytes.empty()) {
    counts.deferJournal(read.journal, read.binding, read.summary);
  }
}

void applyDeferredReads(runState& run) {
  if (run.deferredRecord) {
    const std::function<void()> merge = std::move(run.deferredRecord);
    run.deferredRecord = nullptr;
    merge();
  }
  run.methods.applyModelJournal();
  run.methods.dictionaryCounts().applyJournal();
}

void writeStoreSideFiles(runState& run, const std::string& name) {
  fileBinding binding;
  if (!fileBinding::of(name, binding)) {
    return;
  }
  // Without a record the store keeps none; one left from before is bound
  // to the file this write replaced, and so no longer read. A record that
  // cannot be written (a name too long for one more suffix) leaves the
  // store without one: undoing it is then unchecked, and says so.
  if (run.record.completeForAny()) {
    safeOutputFile::writeSideFile(trainingRecord::nameFor(name),
                                  run.record.encode(binding), modeOf(name));
  }
  if (run.updated) {
    run.updated->written(name);
  }
}

void sayIfUndoUnchecked(runState& run, dictionaryWord::mailCategory label) {
  if (run.record.complete(label) || run.uncheckedUndoSaid) {
    return;
  }
  run.uncheckedUndoSaid = true;
  std::cerr << "No record of what was learned as "
            << dictionaryWord::categoryName(label)
            << ": undoing every message given\n";
}

journaledStore::journaledStore(std::string fileName, bool learnedModel)
    : name(std::move(fileName)), model(learnedModel) {}

std::size_t journaledStore::foldBound(std::size_t storeSize, bool model) {
  constexpr std::size_t least = 64 * 1024;
  // A model's journal is replayed by learning each message again, which
  // costs far more than reading its bytes: it stays short. A dictionary's
  // is read by every classification, and a fold rewrites the whole file:
  // a sixteenth of the file keeps the mean cost of learning one message
  // near its least (the fold's cost spread over the messages before it,
  // against the journal read by each) and halves what each classification
  // reads beside the eighth it was.
  return model ? least : std::max(least, storeSize / 16);
}

void journaledStore::open(runState& run) {
  if (!fileBinding::of(name, binding)) {
    // A store not there yet is empty: there is nothing to read.
    exists = false;
    loaded = true;
    return;
  }
  exists = true;
  mode = modeOf(name);
  // The record needs the identities alone; load() reads the tokens.
  journal = trainingJournal::parse(
      sharedBytes::mapped(trainingJournal::nameFor(name), "journal").bytes,
      binding, false);
  mergeRecord(run, name, binding,
              trainingJournal::recordSteps(journal.entries));
  journal.entries.clear();
  journal.entries.shrink_to_fit();
}

void journaledStore::train(runState& run, const char* folder,
                           dictionaryWord::mailCategory category,
                           bool removing) {
  std::vector<journalEntry> steps;
  trainingNotes notes;
  notes.record = &run.record;
  notes.journal = &steps;
  notes.changeMethod = loaded;
  scoringMethod& method = run.methods.current();
  if (removing) {
    sayIfUndoUnchecked(run, category);
    removeFolder(folder, category, method, dict, notes);
  } else {
    addFolder(folder, category, method, dict, notes);
  }
  if (loaded) {
    run.methods.dictionaryCounts().settle();
  }
  if (!exists) {
    fold(run);
    return;
  }
  std::string records;
  for (const journalEntry& step : steps) {
    trainingJournal::appendRecord(records, step);
  }
  if (records.empty()) {
    return;
  }
  const std::string journalName = trainingJournal::nameFor(name);
  if (!trainingJournal::append(journalName, binding, journal, records, mode)) {
    fatalFileError("Cannot write journal file", journalName);
  }
  if (!journal.bound) {
    journal.bound = true;
    journal.validEnd = trainingJournal::headerSize;
  }
  journal.validEnd += records.size();
  if (journal.validEnd > foldBound(binding.size, model)) {
    fold(run);
    return;
  }
  if (!model) {
    summarize();
  }
}

void journaledStore::summarize() {
  // The summary is a shortcut for readers, remade from the journal when
  // it is missing or does not fit: it is written without waiting for the
  // disk, and one lost or torn is left unread. The journal as just
  // appended is mapped again: under the run's lock nothing else writes it.
  const sharedBytes now =
      sharedBytes::mapped(trainingJournal::nameFor(name), "journal");
  if (now.bytes.size() != journal.validEnd) {
    return;
  }
  const std::string summaryName = journalSummary::nameFor(name);
  const sharedBytes old = sharedBytes::mapped(summaryName, "journal summary");
  journalSummary current;
  current.attach(old.bytes, binding, now.bytes);
  const std::string next = current.extended(now.bytes, binding);
  if (!next.empty()) {
    safeOutputFile::writeSideFile(summaryName, next, mode, false);
  }
}

void journaledStore::load(runState& run) {
  if (loaded) {
    return;
  }
  loaded = true;
  // The journal as it now stands holds this run's steps too, and nothing
  // else has written it since: the run holds the store's lock.
  const std::vector<journalEntry> pending =
      journal.bound
          ? trainingJournal::parse(
                trainingJournal::readFile(trainingJournal::nameFor(name)),
                binding)
                .entries
          : std::vector<journalEntry>();
  if (model) {
    run.methods.importModel(name);
    trainingJournal::replay(pending, run.methods.current());
  } else {
    readDictionaryFile(run, name.c_str());
    trainingJournal::replay(pending, run.methods.dictionaryCounts());
    if (!pending.empty()) {
      run.methods.dictionaryCounts().rateFromCounts();
    }
  }
}

void journaledStore::fold(runState& run) {
  load(run);
  // Writing the store whole calls written(), which begins a fresh journal.
  if (model) {
    writeModelFile(run, name.c_str());
  } else {
    writeDictionaryFile(run, name.c_str());
  }
}

void journaledStore::written(const std::string& fileName) {
  if (!sameName(fileName, name) || !fileBinding::of(name, binding)) {
    return;
  }
  exists = true;
  mode = modeOf(name);
  const std::string journalName = trainingJournal::nameFor(name);
  if (!safeOutputFile::writeSideFile(journalName,
                                     trainingJournal::header(binding), mode)) {
    fatalFileError("Cannot write journal file", journalName);
  }
  journal = {};
  journal.bound = true;
  journal.validEnd = trainingJournal::headerSize;
}

int updateOption(runState& run, const char* name) {
  // One store at a time: one named before is read in first, so that none
  // of its training is lost.
  if (run.updated) {
    run.updated->load(run);
  }
  const bool model = std::string(run.methods.current().name()) == "learned";
  run.updated = std::make_unique<journaledStore>(name, model);
  run.updated->open(run);
  return keepGoing;
}

}  // namespace chaffsift
