#include "cli/optionTable.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace chaffsift {

namespace {

// getopt_long lists the candidates of an ambiguous abbreviation in table
// order, and the usage text follows it too: a row out of order would change
// both messages.
TEST(optionTable, namesAscendAndLettersAreUnique) {
  std::string previous;
  std::set<char> letters;
  for (const optionRow& row : optionTable()) {
    EXPECT_LT(previous, row.name) << "out of order";
    previous = row.name;
    if (row.letter != 0) {
      EXPECT_TRUE(letters.insert(row.letter).second) << row.letter;
    }
  }
}

// A row without a usage line is an alias: another row with a usage line
// does the same thing, and the usage text names every other row once.
TEST(optionTable, everyOptionButAnAliasHasAUsageLine) {
  std::ostringstream text;
  usage(text);
  for (const optionRow& row : optionTable()) {
    SCOPED_TRACE(row.name);
    if (row.column == nullptr) {
      bool documented = false;
      for (const optionRow& other : optionTable()) {
        documented = documented ||
                     (other.handler == row.handler && other.column != nullptr);
      }
      EXPECT_TRUE(documented);
      continue;
    }
    EXPECT_NE(text.str().find(std::string("    ") + row.column),
              std::string::npos);
  }
}

// A new option must never take over an abbreviation a user may already
// write: every prefix that picked exactly one of these options before must
// pick that option still.
TEST(optionTable, everyAbbreviationInUseKeepsItsOption) {
  const std::vector<std::string> before = {
      "annotate",   "binword",    "classify",   "clearjunk",  "clearmail",
      "copyright",  "csvread",    "csvwrite",   "curve",      "engine",
      "evaluate",   "examjunk",   "exammail",   "export",     "folds",
      "help",       "import",     "junk",       "list",       "mail",
      "newword",    "pdiag",      "plot",       "prune",      "ptrace",
      "purge",      "read",       "sigwords",   "statistics", "test",
      "threshjunk", "threshmail", "transcript", "unjunk",     "unmail",
      "verbose",    "version",    "write"};
  const auto startsWith = [](const std::string& name,
                             const std::string& prefix) {
    return name.compare(0, prefix.size(), prefix) == 0;
  };
  for (const std::string& name : before) {
    for (std::size_t length = 1; length <= name.size(); length++) {
      const std::string prefix = name.substr(0, length);
      std::size_t pickedBefore = 0;
      for (const std::string& other : before) {
        pickedBefore += startsWith(other, prefix) ? 1 : 0;
      }
      if (pickedBefore != 1 && prefix != name) {
        continue;
      }
      std::vector<std::string> pickedNow;
      for (const optionRow& row : optionTable()) {
        if (row.name == prefix) {
          pickedNow = {row.name};
          break;
        }
        if (startsWith(row.name, prefix)) {
          pickedNow.push_back(row.name);
        }
      }
      EXPECT_EQ(pickedNow, std::vector<std::string>{name}) << "--" << prefix;
    }
  }
}

}  // namespace

}  // namespace chaffsift
