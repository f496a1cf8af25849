#include "cli/runState.h"

#include "cli/journaledStore.h"
#include "dictionary/dictionary.h"

namespace chaffsift {

runState::runState(const char* programName)
    : program(programName), methods(dict) {}

runState::~runState() = default;

accuracyReport& runState::gather() {
  if (reported) {
    report.clear();
    reported = false;
  }
  return report.under(methods.current().name());
}

}  // namespace chaffsift
