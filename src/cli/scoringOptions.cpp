#include "cli/scoringOptions.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "classifier/classifyMessage.h"
#include "classifier/classifyMessages.h"
#include "classifier/evaluation.h"
#include "classifier/onlineReplay.h"
#include "classifier/training.h"
#include "cli/journaledStore.h"
#include "cli/optionArguments.h"
#include "cli/optionTable.h"
#include "cli/runState.h"
#include "dictionary/dictionary.h"
#include "platform/safeOutputFile.h"
#include "settings/escapeControls.h"
#include "settings/fatalError.h"
#include "settings/settings.h"

namespace chaffsift {

namespace {

int train(runState& run, const char* folder,
          dictionaryWord::mailCategory category) {
  if (run.updated) {
    run.updated->train(run, folder, category, false);
  } else {
    trainingNotes notes;
    notes.record = &run.record;
    addFolder(folder, category, run.methods.current(), dict, notes);
    run.methods.dictionaryCounts().settle();
  }
  if (std::string(folder) != "-") {
    run.trained.push_back({folder, category});
  }
  return keepGoing;
}

int untrain(runState& run, const char* folder,
            dictionaryWord::mailCategory category) {
  if (run.updated) {
    run.updated->train(run, folder, category, true);
    return keepGoing;
  }
  sayIfUndoUnchecked(run, category);
  trainingNotes notes;
  notes.record = &run.record;
  removeFolder(folder, category, run.methods.current(), dict, notes);
  run.methods.dictionaryCounts().settle();
  return keepGoing;
}

int examine(runState& run, const char* folder,
            dictionaryWord::mailCategory category) {
  scoringMethod& method = run.methods.current();
  method.settle();
  examineFolder(folder, category, method, run.gather());
  return keepGoing;
}

// A Maildir or MH folder, as the name is given: through links.
bool isFolder(const char* name) {
  std::error_code error;
  return std::string(name) != "-" && std::filesystem::is_directory(name, error);
}

double classified(runState& run, const char* name) {
  scoringMethod& method = run.methods.current();
  method.settleForOneMessage();
  return classifyMessages(name, method);
}

// The result lines of --online, whole: "-" is standard output.
void writeResultFile(const std::string& name, const std::string& lines) {
  if (name == "-") {
    std::cout << lines;
    std::cout.flush();
    if (!std::cout) {
      fatalFileError("Cannot write online result file", name);
    }
    return;
  }
  safeOutputFile out(name);
  if (!out.open(0666)) {
    fatalFileError("Cannot create online result file", name);
  }
  out.stream() << lines;
  if (!out.commit()) {
    fatalFileError("Cannot write online result file", name);
  }
}

}  // namespace

int junkOption(runState& run, const char* folder) {
  return train(run, folder, dictionaryWord::Junk);
}

int mailOption(runState& run, const char* folder) {
  return train(run, folder, dictionaryWord::Mail);
}

int unjunkOption(runState& run, const char* folder) {
  return untrain(run, folder, dictionaryWord::Junk);
}

int unmailOption(runState& run, const char* folder) {
  return untrain(run, folder, dictionaryWord::Mail);
}

int clearjunkOption(runState& run, const char*) {
  run.methods.current().forgetLabel(dictionaryWord::Junk);
  run.record.forgetLabel(dictionaryWord::Junk);
  return keepGoing;
}

int clearmailOption(runState& run, const char*) {
  run.methods.current().forgetLabel(dictionaryWord::Mail);
  run.record.forgetLabel(dictionaryWord::Mail);
  return keepGoing;
}

int engineOption(runState& run, const char* name) {
  // The run's dictionary counts what a model's journal learns: before
  // another method rates from it, the journal left waiting is learned.
  run.methods.applyModelJournal();
  if (!run.methods.choose(name)) {
    optionError(run.program, "engine", name, scoringMethods::names());
  }
  return keepGoing;
}

int importOption(runState& run, const char* name) {
  run.methods.importModel(name);
  readModelSideFiles(run, name);
  return keepGoing;
}

void writeModelFile(runState& run, const char* name) {
  run.methods.prepareModelExport();
  safeOutputFile out(name);
  if (!out.open(privateFile)) {
    fatalFileError("Cannot create learned model file", name);
  }
  run.methods.exportModel(out.stream());
  if (!out.commit()) {
    fatalFileError("Cannot write learned model file", name);
  }
  writeStoreSideFiles(run, name);
}

int exportOption(runState& run, const char* name) {
  writeModelFile(run, name);
  return keepGoing;
}

// The verdict word on standard output, and the exit status that tells a
// delivery rule the same. When the transcript goes to standard output it
// is the delivered message, and a verdict word after it would become its
// last line: then the exit status alone says it.
int classifyOption(runState& run, const char* name) {
  if (isFolder(name)) {
    // A verdict and its exit status belong to one message.
    optionError(run.program, "classify", name,
                "one message (a message file, an mbox file or -)");
  }
  const char* word = "INDT\n";
  int status = 4;
  switch (decideVerdict(classified(run, name), junkThreshold, mailThreshold)) {
    case verdict::Junk:
      word = "JUNK\n";
      status = 3;
      break;
    case verdict::Mail:
      word = "MAIL\n";
      status = 0;
      break;
    case verdict::Indeterminate:
      break;
  }
  if (transcriptFilename != "-") {
    std::cout << word;
  }
  return status;
}

int testOption(runState& run, const char* name) {
  if (isFolder(name)) {
    // Many messages: the journal once, not once for each.
    applyDeferredReads(run);
    scoringMethod& method = run.methods.current();
    method.settleForOneMessage();
    testFolder(name, method, std::cout);
    return keepGoing;
  }
  const double p = classified(run, name);
  if (transcriptFilename != "-") {
    std::cout << "Junk probability " << p << '\n';
  }
  return keepGoing;
}

int examjunkOption(runState& run, const char* folder) {
  return examine(run, folder, dictionaryWord::Junk);
}

int exammailOption(runState& run, const char* folder) {
  return examine(run, folder, dictionaryWord::Mail);
}

int onlineOption(runState& run, const char* index) {
  const std::string indexName = index;
  std::vector<indexEntry> entries;
  std::size_t badLine = 0;
  if (indexName == "-") {
    badLine = readIndex(std::cin, entries);
  } else {
    std::error_code ignored;
    std::ifstream in;
    if (!std::filesystem::is_directory(indexName, ignored)) {
      in.open(indexName, std::ios::binary);
    }
    if (!in.is_open()) {
      fatalFileError("Cannot open message index file", indexName);
    }
    badLine = readIndex(in, entries);
  }
  // The whole index is checked before any message is read, so that a bad
  // line leaves the run as it was.
  if (badLine != 0) {
    fatalFileError(
        "Malformed line " + std::to_string(badLine) + " in message index file",
        indexName);
  }
  const bool writeResults = !onlineResultsFilename.empty();
  // Held until the replay ends: a message file that cannot be opened ends
  // the run, and then no result file is left half written.
  std::ostringstream results;
  replayIndex(entries, indexName, run.methods.current(), run.gather(),
              writeResults ? &results : nullptr, junkThreshold);
  if (!entries.empty()) {
    run.methods.dictionaryCounts().settle();
  }
  for (const indexEntry& entry : entries) {
    run.trained.push_back(
        {indexedFileName(indexName, entry.name), entry.category});
  }
  if (verbose) {
    std::cerr << "Replayed " << entries.size() << " messages of index "
              << escapeControls(indexName) << ".\n";
  }
  if (writeResults) {
    writeResultFile(onlineResultsFilename, results.str());
  }
  return keepGoing;
}

int foldsOption(runState& run, const char* count) {
  const int k = countArgument(run.program, "folds", count);
  if (k < 2 || k > 100) {
    optionError(run.program, "folds", count, "a whole number from 2 to 100");
  }
  crossValidate(run.trained, static_cast<unsigned>(k), run.methods.current(),
                run.gather());
  return keepGoing;
}

int evaluateOption(runState& run, const char*) {
  run.scores().print(std::cout, run.methods.current().name(), junkThreshold,
                     mailThreshold);
  run.reportMade();
  return keepGoing;
}

int curveOption(runState& run, const char* base) {
  run.reportMade();
  if (!run.scores().plotRocCurves(base, run.methods.current().name())) {
    return 1;  // reported by the plot
  }
  return keepGoing;
}

}  // namespace chaffsift
