#include "dictionary/dictionaryWord.h"

#include <cmath>
#include <limits>
#include <utility>

#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

dictionaryWord::dictionaryWord(std::string initialText, std::uint32_t mail,
                               std::uint32_t junk, double initialProbability)
    : text(std::move(initialText)), junkProbability(initialProbability) {
  occurrences[Mail] = mail;
  occurrences[Junk] = junk;
}

void dictionaryWord::set(std::string newText, std::uint32_t mail,
                         std::uint32_t junk, double newJunkProbability) {
  text = std::move(newText);
  occurrences[Mail] = mail;
  occurrences[Junk] = junk;
  junkProbability = newJunkProbability;
}

void dictionaryWord::computeJunkProbability(std::uint32_t nMailMessages,
                                            std::uint32_t nJunkMessages,
                                            double bias,
                                            std::uint32_t minimum) {
  // An empty category counts as one message: no division by zero.
  const double mailMessages = nMailMessages == 0 ? 1.0 : nMailMessages;
  const double junkMessages = nJunkMessages == 0 ? 1.0 : nJunkMessages;
  const double weightedMail = bias * occurrences[Mail];
  const double junk = occurrences[Junk];
  if (weightedMail + junk < static_cast<double>(minimum)) {
    junkProbability = -1;
    return;
  }
  const double pj = std::min(1.0, junk / junkMessages);
  const double pm = std::min(1.0, weightedMail / mailMessages);
  const double p = pj / (pm + pj);
  if (std::isnan(p)) {
    junkProbability = 0.01;
    return;
  }
  junkProbability = std::max(0.01, std::min(0.99, p));
}

void dictionaryWord::describe(std::ostream& os) const {
  os.precision(5);
  os << text << "  Mail: " << occurrences[Mail]
     << ", Junk: " << occurrences[Junk] << ", Probability: " << junkProbability
     << '\n';
}

char dictionaryWord::to_iso_lower(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (!isoupper(u)) {
    return c;
  }
  if (u <= 'Z') {
    return static_cast<char>(u - 'A' + 'a');
  }
  return static_cast<char>(u + 0x20);
}

const char* dictionaryWord::categoryName(int cat) {
  switch (cat) {
    case Mail:
      return "mail";
    case Junk:
      return "junk";
    default:
      return "unknown";
  }
}

bool operator<(const dictionaryWord& a, const dictionaryWord& b) {
  return a.text < b.text;
}

bool byProbability(const dictionaryWord* a, const dictionaryWord* b) {
  if (a->junkProbability != b->junkProbability) {
    return a->junkProbability < b->junkProbability;
  }
  return a->text < b->text;
}

std::uint32_t saturatingAdd(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - a;
  return b > room ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

}  // namespace chaffsift
