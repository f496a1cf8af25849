// The on-line protocol of the TREC spam track: an index names labelled
// message files in order; each message is scored as --classify would score
// it at that moment, its score and true label go into the accuracy report,
// then it is trained under its true label as --junk or --mail would train
// a folder holding that one message.
#ifndef CHAFFSIFT_CLASSIFIER_ONLINEREPLAY_H
#define CHAFFSIFT_CLASSIFIER_ONLINEREPLAY_H

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "classifier/accuracyReport.h"
#include "classifier/scoringMethod.h"
#include "dictionary/dictionaryWord.h"

namespace chaffsift {

struct indexEntry {
  dictionaryWord::mailCategory category;
  std::string name;  // as the index line gives it
};

// One index line: "spam" or "ham", one or more blanks or tabs, then the
// file name, which runs to the end of the line. False for anything else,
// an empty line included.
bool parseIndexLine(const std::string& line, indexEntry& entry);

// Every line of the index into entries. Returns the number (from 1) of
// the first malformed line, with entries left partly filled, or 0.
std::size_t readIndex(std::istream& is, std::vector<indexEntry>& entries);

// The file an entry names: relative to the folder of the index, an
// absolute name as it is; "-" is the index on standard input, whose
// entries are relative to the current folder. Never "-" (standard input).
std::string indexedFileName(const std::string& indexName,
                            const std::string& entryName);

// A result line of the TREC format for one message: its name as the index
// gives it, the true label, the verdict (spam at or above junkBar, else
// ham) and the score in the shortest text that reads back as the same
// number, locale-free.
std::string resultLine(const indexEntry& entry, double score, double junkBar);

// Replays the entries in order with the method, adding each score to the
// report and, when results is given, a result line to it. A file that
// cannot be opened ends the run. The dictionary's probabilities are left
// for the caller to settle, as after --junk.
void replayIndex(const std::vector<indexEntry>& entries,
                 const std::string& indexName, scoringMethod& method,
                 accuracyReport& report, std::ostream* results, double junkBar);

}  // namespace chaffsift

#endif
