#include "cli/optionTable.h"

#include <algorithm>
#include <string>

#include "cli/dictionaryOptions.h"
#include "cli/journaledStore.h"
#include "cli/scoringOptions.h"
#include "cli/settingOptions.h"

namespace chaffsift {

namespace {

using R = optionRow;

const optionRow rows[] = {
    {"annotate", 0, true, "--annotate options",
     "Specify optional annotations in --transcript", R::NoFile, false,
     annotateOption},
    {"binword", 0, true, "--binword n",
     "Scan binary streams for words >= n characters (0 = none)", R::NoFile,
     false, binwordOption},
    {"classify", 0, true, "--classify fname", "Classify first message in fname",
     R::NoFile, true, classifyOption},
    {"clearjunk", 0, false, "--clearjunk", "Clear junk counts in dictionary",
     R::NoFile, false, clearjunkOption},
    {"clearmail", 0, false, "--clearmail", "Clear mail counts in dictionary",
     R::NoFile, false, clearmailOption},
    {"copyright", 0, false, "--copyright", "Print copyright information",
     R::NoFile, true, copyrightOption},
    {"csvread", 0, true, "--csvread fname",
     "Import dictionary from fname in CSV format", R::ReadsFile, false,
     csvreadOption},
    {"csvwrite", 0, true, "--csvwrite fname",
     "Export dictionary to fname in CSV format", R::WritesFile, false,
     csvwriteOption},
    {"curve", 0, true, "--curve fname",
     "Plot ROC curve of the scores gathered for --evaluate", R::NoFile, false,
     curveOption},
    {"engine", 0, true, "--engine method",
     "Score with method: default or learned", R::NoFile, false, engineOption},
    {"evaluate", 0, false, "--evaluate",
     "Print accuracy report of the scores gathered so far", R::NoFile, false,
     evaluateOption},
    {"examjunk", 0, true, "--examjunk folder",
     "Score each message in folder, known to be junk", R::NoFile, false,
     examjunkOption},
    {"exammail", 0, true, "--exammail folder",
     "Score each message in folder, known to be mail", R::NoFile, false,
     exammailOption},
    {"export", 0, true, "--export fname", "Export learned model to fname",
     R::WritesFile, false, exportOption},
    {"folds", 0, true, "--folds n",
     "Score folders trained so far by n-fold cross-validation", R::NoFile,
     false, foldsOption},
    {"help", 'u', false, "--help, -u", "Print this message", R::NoFile, true,
     helpOption},
    {"import", 0, true, "--import fname",
     "Import learned model from fname and score with it", R::ReadsFile, false,
     importOption},
    {"junk", 'j', true, "--junk, -j folder",
     "Add folder contents to junk mail dictionary", R::NoFile, false,
     junkOption},
    {"list", 0, false, "--list", "Print dictionary on standard output",
     R::NoFile, false, listOption},
    {"mail", 'm', true, "--mail, -m folder",
     "Add folder contents to legitimate mail dictionary", R::NoFile, false,
     mailOption},
    {"newword", 0, true, "--newword n",
     "Set probability for words not in dictionary to n", R::NoFile, false,
     newwordOption},
    {"online", 0, true, "--online index",
     "Score, then train, each message the TREC index names, in order",
     R::NoFile, false, onlineOption},
    {"onlineresults", 0, true, "--onlineresults fname",
     "Write a TREC result line per message of --online to fname", R::NoFile,
     false, onlineresultsOption},
    {"pdiag", 0, true, "--pdiag fname", "Print parser diagnostics to fname",
     R::NoFile, false, pdiagOption},
    {"plot", 0, true, "--plot fname",
     "Plot histogram of word probabilities in dictionary", R::NoFile, false,
     plotOption},
    {"prune", 0, false, "--prune",
     "Prune infrequently used words from dictionary", R::NoFile, false,
     pruneOption},
    {"ptrace", 0, false, "--ptrace", "Include detailed trace in --pdiag output",
     R::NoFile, false, ptraceOption},
    {"purge", 0, false, nullptr, nullptr, R::NoFile, false, pruneOption},
    {"read", 'r', true, "--read, -r fname", "Import dictionary from fname",
     R::ReadsFile, false, readOption},
    {"sigwords", 0, true, "--sigwords n",
     "Classify message based on n most significant words", R::NoFile, false,
     sigwordsOption},
    {"statistics", 0, false, "--statistics", "Print statistics of dictionary",
     R::NoFile, false, statisticsOption},
    {"summary", 0, false, "--summary",
     "Print counts of messages and words in dictionary", R::NoFile, false,
     summaryOption},
    {"test", 't', true, "--test, -t fname", "Test first message in fname",
     R::NoFile, false, testOption},
    {"threshjunk", 0, true, "--threshjunk n", "Set junk threshold to n",
     R::NoFile, false, threshjunkOption},
    {"threshmail", 0, true, "--threshmail n", "Set mail threshold to n",
     R::NoFile, false, threshmailOption},
    {"transcript", 0, true, "--transcript fname",
     "Write annotated message transcript to fname", R::NoFile, false,
     transcriptOption},
    {"unjunk", 0, true, "--unjunk folder",
     "Remove folder contents from junk mail dictionary", R::NoFile, false,
     unjunkOption},
    {"unmail", 0, true, "--unmail folder",
     "Remove folder contents from legitimate mail dictionary", R::NoFile, false,
     unmailOption},
    {"update", 0, true, "--update fname",
     "Read store fname and journal later training beside it", R::UpdatesFile,
     false, updateOption},
    {"verbose", 'v', false, "--verbose, -v", "Print processing information",
     R::NoFile, false, verboseOption},
    {"version", 0, false, "--version", "Print version number", R::NoFile, true,
     versionOption},
    {"write", 0, true, "--write fname", "Export dictionary to fname",
     R::WritesFile, false, writeOption},
};

}  // namespace

std::span<const optionRow> optionTable() {
  return rows;
}

void usage(std::ostream& os) {
  os << "chaffsift  --  Chaffsift.  Call\n"
        "                      with chaffsift [options]\n"
        "\n"
        "Options:\n";
  for (const optionRow& row : rows) {
    if (row.column == nullptr) {
      continue;
    }
    std::string column = row.column;
    column.resize(std::max<std::size_t>(column.size(), 23), ' ');
    os << "    " << column << row.text << '\n';
  }
  os << "\n"
        "Written by the chaffsift developers.\n"
        "Project home: https://chaffsift.example/\n";
}

}  // namespace chaffsift
