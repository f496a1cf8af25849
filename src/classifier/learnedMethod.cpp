#include "classifier/learnedMethod.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <utility>

#include "classifier/modelSummary.h"
#include "classifier/trainingJournal.h"
#include "settings/fatalError.h"
#include "settings/settings.h"

namespace chaffsift {

learnedMethod::learnedMethod(scoringMethod* alsoCounting)
    : words(alsoCounting) {}

learnedModel::message learnedMethod::modelMessage(
    const tokenizedMessage& message, bool withIdentity) {
  learnedModel::message m;
  m.identity = withIdentity ? message.identity() : 0;
  m.hashes.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); i++) {
    m.hashes.push_back(learnedModel::tokenHash(message.token(i)));
  }
  return m;
}

learnedModel& learnedMethod::changeable() {
  applyJournal();
  // What the model keeps stays in the mapped file, read where a training
  // needs it.
  if (!model.loadState()) {
    fatalFileError("Damaged learned model file", fileName);
  }
  return model;
}

void learnedMethod::beginChange() {
  changeable();
}

void learnedMethod::learn(const tokenizedMessage& message,
                          dictionaryWord::mailCategory category) {
  if (words != nullptr) {
    words->learn(message, category);
  }
  changeable().train(modelMessage(message, true),
                     category == dictionaryWord::Junk);
}

void learnedMethod::forget(const tokenizedMessage& message,
                           dictionaryWord::mailCategory category) {
  if (words != nullptr) {
    words->forget(message, category);
  }
  changeable().forget(modelMessage(message, true),
                      category == dictionaryWord::Junk);
}

void learnedMethod::countMessages(dictionaryWord::mailCategory category,
                                  unsigned messages, bool forgotten) {
  if (words != nullptr) {
    words->countMessages(category, messages, forgotten);
  }
}

void learnedMethod::forgetLabel(dictionaryWord::mailCategory category) {
  if (words != nullptr) {
    words->forgetLabel(category);
  }
  changeable().forgetLabel(category == dictionaryWord::Junk);
}

void learnedMethod::settle() {
  // Each training has already changed the weights.
}

double learnedMethod::junkProbability(const tokenizedMessage& message) const {
  const double p = model.junkProbability(modelMessage(message, false));
  endIfDamaged();
  return p;
}

void learnedMethod::endIfDamaged() const {
  // The file's table is checked a block at a time as scores read it.
  if (model.tableDamaged()) {
    fatalFileError("Damaged learned model file", fileName);
  }
}

double learnedMethod::explain(const tokenizedMessage& message,
                              std::ostream* log,
                              std::vector<std::string>*) const {
  const double z = model.score(modelMessage(message, false));
  endIfDamaged();
  if (log != nullptr) {
    *log << "Learned score " << std::setprecision(5) << z << " from "
         << message.size() << " distinct tokens\n";
  }
  return learnedModel::sigmoid(z);
}

std::unique_ptr<scoringMethod> learnedMethod::fresh() const {
  return std::make_unique<learnedMethod>(nullptr);
}

void learnedMethod::importFile(const std::string& name) {
  applyJournal();
  auto file = std::make_unique<mappedFile>();
  if (!file->open(name, "learned model file")) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(name, ignored) &&
        std::filesystem::file_size(name, ignored) == 0) {
      fatalFileError("Not a learned model file", name);
    }
    fatalFileError("Cannot open learned model file", name);
  }
  switch (model.attach(file->data(), file->size())) {
    case learnedModel::NotAModel:
      fatalFileError("Not a learned model file", name);
    case learnedModel::UnsupportedVersion:
      fatalFileError("Unsupported version of learned model file", name);
    case learnedModel::Damaged:
      fatalFileError("Damaged learned model file", name);
    case learnedModel::Attached:
      break;
  }
  // The model now reads these bytes; the ones it read before may go.
  bytes = std::move(file);
  fileName = name;
  if (verbose) {
    const std::size_t weights = model.weightCount();
    endIfDamaged();
    std::cerr << "Learned model holds " << model.learnedCount() << " messages, "
              << weights << " token weights.\n";
  }
}

std::string learnedMethod::readJournal(const sharedBytes& journal,
                                       const fileBinding& binding,
                                       const sharedBytes& summary) {
  const std::size_t validEnd =
      trainingJournal::parse(journal.bytes, binding, false).validEnd;
  if (validEnd <= trainingJournal::headerSize) {
    return {};
  }
  // The store at the name may have been replaced since it was mapped: its
  // journal is then learned into what was mapped, as ever, but no summary
  // stands for the two together.
  const bool sameFile = binding == bytes->binding();
  modelSummary s;
  if (sameFile && s.attach(summary.bytes, binding, journal.bytes) &&
      s.coveredEnd() == validEnd && model.standOn(s.standing())) {
    waitingJournal = journal;
    waitingBinding = binding;
    summaryScored = summary;
    return {};
  }
  trainingJournal::replay(
      trainingJournal::parse(journal.bytes, binding).entries, *this);
  learnedModel::standing now;
  std::string slots;
  if (!sameFile || !model.standingNow(now, slots)) {
    return {};
  }
  return modelSummary::of(now, binding, journal.bytes.substr(0, validEnd));
}

void learnedMethod::applyJournal() {
  if (waitingJournal.bytes.empty()) {
    return;
  }
  const sharedBytes journal = std::move(waitingJournal);
  waitingJournal = {};
  // Back to the file alone, as it was imported, then its journal learned
  // as when it is read whole.
  model.attach(bytes->data(), bytes->size());
  summaryScored = {};
  trainingJournal::replay(
      trainingJournal::parse(journal.bytes, waitingBinding).entries, *this);
}

void learnedMethod::write(std::ostream& os) {
  changeable().write(os);
}

}  // namespace chaffsift
