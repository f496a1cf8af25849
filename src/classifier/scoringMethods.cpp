#include "classifier/scoringMethods.h"

#include "classifier/learnedMethod.h"

namespace chaffsift {

scoringMethods::scoringMethods(dictionary& words)
    : counts(words), chosen(&counts) {}

scoringMethods::~scoringMethods() = default;

learnedMethod& scoringMethods::learned() {
  if (!model) {
    model = std::make_unique<learnedMethod>(&counts);
  }
  return *model;
}

bool scoringMethods::choose(const std::string& name) {
  if (name == counts.name()) {
    chosen = &counts;
  } else if (name == "learned") {
    chosen = &learned();
  } else {
    return false;
  }
  return true;
}

void scoringMethods::importModel(const std::string& name) {
  learned().importFile(name);
  chosen = model.get();
}

std::string scoringMethods::readModelJournal(const sharedBytes& journal,
                                             const fileBinding& binding,
                                             const sharedBytes& summary) {
  return learned().readJournal(journal, binding, summary);
}

void scoringMethods::applyModelJournal() {
  if (model) {
    model->applyJournal();
  }
}

void scoringMethods::prepareModelExport() {
  learned().beginChange();
}

void scoringMethods::exportModel(std::ostream& os) {
  learned().write(os);
}

}  // namespace chaffsift
