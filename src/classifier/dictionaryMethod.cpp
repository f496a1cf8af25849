#include "classifier/dictionaryMethod.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <utility>

#include "settings/escapeControls.h"
#include "settings/settings.h"

namespace chaffsift {

namespace {

// Every computed probability lies in this range; a hand-edited file may
// bring others, which would push P / (P + Q) out of 0..1 or make it 0 / 0.
constexpr double lowestRating = 0.01;
constexpr double highestRating = 0.99;

// Most significant first; of equal ones the greater text first.
bool moreSignificant(const ratedToken& a, const ratedToken& b) {
  if (a.significance != b.significance) {
    return a.significance > b.significance;
  }
  return *a.text > *b.text;
}

}  // namespace

double tokenRating(const dictionary& words, const std::string& text,
                   double novelProbability, const countsRating* counts) {
  const dictionaryWord* w = words.find(text);
  if (w == nullptr) {
    return novelProbability;
  }
  double p = w->junkProbability;
  if (counts != nullptr) {
    dictionaryWord now = *w;
    now.computeJunkProbability(counts->mailMessages, counts->junkMessages,
                               counts->bias, counts->minimum);
    p = now.junkProbability;
  }
  if (p >= 0) {
    return std::clamp(p, lowestRating, highestRating);
  }
  return novelProbability;
}

std::size_t rankTokens(const tokenizedMessage& message, const dictionary& words,
                       double novelProbability, unsigned count,
                       std::vector<ratedToken>& ranked,
                       const countsRating* counts) {
  ranked.clear();
  ranked.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); i++) {
    const std::string& text = message.token(i);
    const double p = tokenRating(words, text, novelProbability, counts);
    ranked.push_back({std::fabs(p - 0.5), p, &text});
  }
  // Of equal significance the greater text first, as a walk back from the
  // end of a ranking filled in ascending text order meets them.
  const std::size_t n = std::min<std::size_t>(count, ranked.size());
  std::partial_sort(ranked.begin(),
                    ranked.begin() + static_cast<std::ptrdiff_t>(n),
                    ranked.end(), moreSignificant);
  return n;
}

double combinedRating(const std::vector<ratedToken>& ranked, std::size_t n,
                      double& probP, double& probQ) {
  probP = 1;
  probQ = 1;
  for (std::size_t i = 0; i < n; i++) {
    probP *= ranked[i].probability;
    probQ *= 1 - ranked[i].probability;
  }
  return n == 0 ? 0.5 : probP / (probP + probQ);
}

dictionaryMethod::dictionaryMethod(dictionary& trained) : words(trained) {}

dictionaryMethod::dictionaryMethod()
    : own(std::make_unique<dictionary>()), words(*own) {}

void dictionaryMethod::learn(const tokenizedMessage& message,
                             dictionaryWord::mailCategory category) {
  for (std::size_t i = 0; i < message.size(); i++) {
    words.add(message.word(i), category, message.occurrences(i));
  }
}

void dictionaryMethod::forget(const tokenizedMessage& message,
                              dictionaryWord::mailCategory category) {
  for (std::size_t i = 0; i < message.size(); i++) {
    if (words.subtract(message.word(i), category, message.occurrences(i))) {
      uncounted.push_back(message.token(i));
    }
  }
}

void dictionaryMethod::countMessages(dictionaryWord::mailCategory category,
                                     unsigned messages, bool forgotten) {
  std::uint32_t& count = words.messageCount[category];
  if (!forgotten) {
    count = saturatingAdd(count, messages);
    return;
  }
  // Words that removal leaves counted nowhere go, so that removing a folder
  // leaves the dictionary as it was before the folder was added.
  words.eraseUncounted(std::move(uncounted));
  uncounted.clear();
  count = count > messages ? count - messages : 0;
}

void dictionaryMethod::forgetLabel(dictionaryWord::mailCategory category) {
  words.resetCat(category);
  words.messageCount[category] = 0;
}

void dictionaryMethod::settle() {
  words.computeJunkProbability(words.messageCount[dictionaryWord::Mail],
                               words.messageCount[dictionaryWord::Junk],
                               mailBias, minOccurrences);
  asRead = false;
  fromCounts = false;
}

void dictionaryMethod::settleFor(const tokenizedMessage& message) {
  for (std::size_t i = 0; i < message.size(); i++) {
    words.computeJunkProbability(
        message.token(i), words.messageCount[dictionaryWord::Mail],
        words.messageCount[dictionaryWord::Junk], mailBias, minOccurrences);
  }
}

void dictionaryMethod::afterRead() {
  if (!asRead) {
    settle();
  }
  asRead = false;
}

double dictionaryMethod::junkProbability(
    const tokenizedMessage& message) const {
  return explain(message, nullptr, nullptr);
}

double dictionaryMethod::explain(const tokenizedMessage& message,
                                 std::ostream* log,
                                 std::vector<std::string>* wordLines) const {
  std::vector<ratedToken> ranked;
  const countsRating now{words.messageCount[dictionaryWord::Mail],
                         words.messageCount[dictionaryWord::Junk], mailBias,
                         minOccurrences};
  const std::size_t n =
      rankTokens(message, words, novelWordProbability, significantWords, ranked,
                 fromCounts ? &now : nullptr);
  double probP = 1;
  double probQ = 1;
  const double result = combinedRating(ranked, n, probP, probQ);
  if (log != nullptr) {
    *log << "Rank   Probability   Token\n";
    for (std::size_t r = 1; r <= n; r++) {
      *log << std::setw(3) << r << "      " << std::setprecision(5)
           << std::setw(9) << ranked[r - 1].probability << "  "
           << *ranked[r - 1].text << '\n';
    }
    *log << "ProbP = " << probP << ", ProbQ = " << probQ << '\n';
  }
  if (wordLines != nullptr) {
    for (std::size_t r = 1; r <= n; r++) {
      wordLines->push_back(significantWordLine(static_cast<unsigned>(r),
                                               ranked[r - 1].probability,
                                               *ranked[r - 1].text));
    }
  }
  return result;
}

std::unique_ptr<scoringMethod> dictionaryMethod::fresh() const {
  return std::make_unique<dictionaryMethod>();
}

std::string dictionaryMethod::significantWordLine(unsigned rank,
                                                  double probability,
                                                  const std::string& text) {
  std::ostringstream line;
  line << "X-Chaffsift-Significant-Word: " << std::setw(3) << rank << "  "
       << std::setprecision(5) << std::setw(8) << probability << "  \""
       << escapeControls(text) << '"';
  return line.str();
}

}  // namespace chaffsift
