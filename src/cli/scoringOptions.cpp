#include "cli/scoringOptions.h"

#include <iostream>
#include <string>

#include "classifier/classifyMessage.h"
#include "classifier/classifyMessages.h"
#include "classifier/evaluation.h"
#include "classifier/training.h"
#include "cli/journaledStore.h"
#include "cli/optionArguments.h"
#include "cli/optionTable.h"
#include "cli/runState.h"
#include "dictionary/dictionary.h"
#include "platform/safeOutputFile.h"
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

double classified(runState& run, const char* name) {
  scoringMethod& method = run.methods.current();
  method.settleForOneMessage();
  return classifyMessages(name, method);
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
  if (!run.methods.choose(name)) {
    optionError(run.program, "engine", name, scoringMethods::names());
  }
  return keepGoing;
}

int importOption(runState& run, const char* name) {
  run.methods.importModel(name);
  readStoreSideFiles(run, name, run.methods.current());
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
  if (!run.scores().plotRocCurve(base)) {
    return 1;  // reported by the plot
  }
  return keepGoing;
}

}  // namespace chaffsift
