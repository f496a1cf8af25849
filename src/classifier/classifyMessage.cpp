#include "classifier/classifyMessage.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>

#include "cli/settings.h"
#include "mail/mailFolder.h"
#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

namespace {

// Every computed probability lies in this range; a hand-edited file may
// bring others, which would push P / (P + Q) out of 0..1 or make it 0 / 0.
constexpr double lowestRating = 0.01;
constexpr double highestRating = 0.99;

// The place of the first empty line, the end of the first message header,
// or the end of the list. Lines are recorded raw, so the empty line of a
// message with CR LF line ends holds a carriage return: a line of nothing but
// white space ends the header here as it does for the reader.
std::list<std::string>::iterator headerEnd(std::list<std::string>& lines) {
  return std::find_if(lines.begin(), lines.end(), [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
      return c == ' ' || (c >= '\t' && c <= '\r');
    });
  });
}

std::string formatted(double value, int digits) {
  std::ostringstream os;
  os << std::setprecision(digits) << value;
  return os.str();
}

}  // namespace

classifyMessage::classifyMessage(mailFolder& inputFolder,
                                 const dictionary& dictionaryWords,
                                 unsigned count, double novel)
    : folder(inputFolder),
      parser(&inputFolder, &isoToken, &asciiToken),
      significantWordCount(count),
      words(dictionaryWords),
      novelProbability(novel) {}

double classifyMessage::rate(const std::string& text) const {
  const dictionaryWord* w = words.find(text);
  if (w != nullptr && w->junkProbability >= 0) {
    return std::clamp(w->junkProbability, lowestRating, highestRating);
  }
  return novelProbability;
}

unsigned classifyMessage::chosenCount(const ranking& ranked) const {
  return static_cast<unsigned>(
      std::min<std::size_t>(significantWordCount, ranked.size()));
}

double classifyMessage::classifyThis() {
  dictionaryWord word;
  if (!transcriptFilename.empty()) {
    folder.tlist = &messageTranscript;
  }
  std::set<std::string> distinct;
  while (parser.nextToken(word)) {
    distinct.insert(word.text);
  }

  ranking ranked;
  for (const std::string& text : distinct) {
    ranked.emplace(std::fabs(rate(text) - 0.5), text);
  }
  const unsigned n = chosenCount(ranked);

  if (verbose) {
    std::cerr << "Rank   Probability   Token\n";
  }
  double probP = 1;
  double probQ = 1;
  unsigned r = 1;
  for (auto it = ranked.rbegin(); r <= n; ++it, r++) {
    const double p = rate(it->second);
    if (verbose) {
      std::cerr << std::setw(3) << r << "      " << std::setprecision(5)
                << std::setw(9) << p << "  " << it->second << '\n';
    }
    probP *= p;
    probQ *= 1 - p;
  }
  const double result = n == 0 ? 0.5 : probP / (probP + probQ);
  if (verbose) {
    std::cerr << "ProbP = " << probP << ", ProbQ = " << probQ << '\n';
  }

  if (parser.saveDiagnostics) {
    writeDiagnosticsFile(result, ranked);
  }
  if (!transcriptFilename.empty()) {
    completeTranscript(result, ranked);
  }
  return result;
}

void classifyMessage::writeDiagnosticsFile(double result,
                                           const ranking& ranked) {
  std::list<std::string>& lines = parser.messageQueue;
  const auto where = headerEnd(lines);
  lines.insert(where, "X-Chaffsift-Junk-Probability: " + formatted(result, 5));
  addSignificantWordDiagnostics(lines, where, ranked);

  std::ofstream out(pDiagFilename);
  if (out) {
    std::size_t n = lines.size();
    if (n > 0 && lines.back().starts_with("From ")) {
      n--;
    }
    for (auto it = lines.begin(); n > 0; ++it, n--) {
      out << *it << '\n';
    }
    out.close();
  }
  // A lost diagnostics file leaves the classification as it is, but is
  // named so that a delivery rule's log shows it.
  if (!out) {
    std::cerr << "Cannot write parser diagnostics file " << pDiagFilename
              << '\n';
  }
}

void classifyMessage::completeTranscript(double result,
                                         const ranking& ranked) const {
  std::list<std::string>& lines = messageTranscript;
  const auto where = headerEnd(lines);
  lines.insert(where, "X-Chaffsift-Junk-Probability: " +
                          formatted(result < 0.001 ? 0.0 : result, 3));
  const char* verdict = result >= junkThreshold   ? "Junk"
                        : result <= mailThreshold ? "Mail"
                                                  : "Indeterminate";
  lines.insert(where, std::string("X-Chaffsift-Classification: ") + verdict);
  if (annotationSet('w')) {
    addSignificantWordDiagnostics(lines, where, ranked);
  }
  if (annotationSet('p') || annotationSet('d')) {
    while (!parserDiagnostics.empty()) {
      lines.insert(
          where, "X-Chaffsift-Parser-Diagnostic: " + parserDiagnostics.front());
      parserDiagnostics.pop();
    }
  }
  folder.writeMessageTranscript(transcriptFilename);
}

void classifyMessage::addSignificantWordDiagnostics(
    std::list<std::string>& lines, std::list<std::string>::iterator where,
    const ranking& ranked) const {
  const unsigned n = chosenCount(ranked);
  unsigned r = 1;
  for (auto it = ranked.rbegin(); r <= n; ++it, r++) {
    std::ostringstream line;
    line << "X-Chaffsift-Significant-Word: " << std::setw(3) << r << "  "
         << std::setprecision(5) << std::setw(8) << rate(it->second) << "  \""
         << it->second << '"';
    lines.insert(where, line.str());
  }
}

}  // namespace chaffsift
