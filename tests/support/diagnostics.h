// Test support: empties the queue of parser diagnostics, which outlives a
// reader, so that one test's reports never show in the next.
#ifndef CHAFFSIFT_TESTS_SUPPORT_DIAGNOSTICS_H
#define CHAFFSIFT_TESTS_SUPPORT_DIAGNOSTICS_H

#include <string>

#include "mail/mailFolder.h"

namespace chaffsift {

// The queued diagnostics, each followed by end, and the queue emptied.
inline std::string drainDiagnostics(const std::string& end = "\n") {
  std::string out;
  for (; !parserDiagnostics.empty(); parserDiagnostics.pop()) {
    out += parserDiagnostics.front() + end;
  }
  return out;
}

}  // namespace chaffsift

#endif
