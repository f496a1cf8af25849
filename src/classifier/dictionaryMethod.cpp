#include "classifier/dictionaryMethod.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string_view>
#include <utility>

#include "classifier/journalSummary.h"
#include "classifier/trainingJournal.h"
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

// A message's words are looked up one by one next: the dictionary may
// fetch them together first.
void prefetchTokens(const dictionary& words, const tokenizedMessage& message) {
  std::vector<std::string_view> texts;
  texts.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); i++) {
    texts.emplace_back(message.token(i));
  }
  words.prefetch(texts);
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
  std::vector<double> probabilities;
  probabilities.reserve(message.size());
  prefetchTokens(words, message);
  for (std::size_t i = 0; i < message.size(); i++) {
    probabilities.push_back(
        tokenRating(words, message.token(i), novelProbability, counts));
  }
  return rankRated(message, probabilities, count, ranked);
}

std::size_t rankRated(const tokenizedMessage& message,
                      const std::vector<double>& probabilities, unsigned count,
                      std::vector<ratedToken>& ranked) {
  ranked.clear();
  ranked.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); i++) {
    const double p = probabilities[i];
    ranked.push_back({std::fabs(p - 0.5), p, &message.token(i)});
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
  applyJournal();
  for (std::size_t i = 0; i < message.size(); i++) {
    words.add(message.word(i), category, message.occurrences(i));
  }
}

void dictionaryMethod::forget(const tokenizedMessage& message,
                              dictionaryWord::mailCategory category) {
  applyJournal();
  for (std::size_t i = 0; i < message.size(); i++) {
    if (words.subtract(message.word(i), category, message.occurrences(i))) {
      uncounted.push_back(message.token(i));
    }
  }
}

void dictionaryMethod::countMessages(dictionaryWord::mailCategory category,
                                     unsigned messages, bool forgotten) {
  applyJournal();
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
  applyJournal();
  words.resetCat(category);
  words.messageCount[category] = 0;
}

void dictionaryMethod::settle() {
  applyJournal();
  words.computeJunkProbability(words.messageCount[dictionaryWord::Mail],
                               words.messageCount[dictionaryWord::Junk],
                               mailBias, minOccurrences);
  asRead = false;
  fromCounts = false;
}

void dictionaryMethod::settleFor(const tokenizedMessage& message) {
  applyJournal();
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
  std::vector<double> journalRatings;
  const std::size_t n =
      ratingsWithJournal(message, journalRatings)
          ? rankRated(message, journalRatings, significantWords, ranked)
          : rankTokens(message, words, novelWordProbability, significantWords,
                       ranked, fromCounts ? &now : nullptr);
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

void dictionaryMethod::deferJournal(sharedBytes bytes, const fileBinding& store,
                                    sharedBytes summary) {
  applyJournal();
  journal = std::move(bytes);
  journalSummaryBytes = std::move(summary);
  journalStore = store;
}

void dictionaryMethod::applyJournal() {
  if (!journal.owner) {
    return;
  }
  const sharedBytes bytes = std::move(journal);
  journal = {};
  journalSummaryBytes = {};
  const std::vector<journalEntry> entries =
      trainingJournal::parse(bytes.bytes, journalStore).entries;
  trainingJournal::replay(entries, *this);
  if (!entries.empty()) {
    rateFromCounts();
  }
}

namespace {

// Replays a journal on the counts of a few words and on the message
// counts, step by step as the dictionary method would: a run of steps of
// one kind counted at once, counts that saturate and stop at 0, a word a
// forgetting leaves counted nowhere gone at the end of its run, a token
// named twice in one message counted once.
class wordsOfOneMessage : public trainingJournal::stepVisitor {
 public:
  struct word {
    bool exists;
    std::uint32_t occurrences[2];
    bool uncounted;
    std::size_t lastStep;
  };

  wordsOfOneMessage(const tokenizedMessage& message, const dictionary& words)
      : state(message.size()), tokens(message) {
    std::size_t room = 64;
    while (room < 4 * message.size()) {
      room *= 2;
    }
    places.assign(room, place{0, 0});
    prefetchTokens(words, message);
    for (std::size_t i = 0; i < message.size(); i++) {
      const std::uint32_t hash = quickHash(message.token(i));
      std::size_t at = hash & (room - 1);
      while (places[at].index != 0) {
        at = (at + 1) & (room - 1);
      }
      places[at] = {hash, static_cast<std::uint32_t>(i + 1)};
      const dictionaryWord* w = words.find(message.token(i));
      state[i] = {w != nullptr,
                  {w ? w->occurrences[dictionaryWord::Mail] : 0,
                   w ? w->occurrences[dictionaryWord::Junk] : 0},
                  false,
                  0};
    }
    messages[0] = words.messageCount[dictionaryWord::Mail];
    messages[1] = words.messageCount[dictionaryWord::Junk];
  }

  // The counts the summary's learnings leave, as if its steps had been
  // visited: they are all learnings, whose sums do not depend on the order.
  void startFrom(const journalSummary& summary) {
    for (std::size_t i = 0; i < state.size(); i++) {
      std::uint32_t added[2];
      if (summary.find(tokens.token(i), added[0], added[1])) {
        word& w = state[i];
        if (!w.exists) {
          w = {true, {0, 0}, false, 0};
        }
        w.occurrences[0] = saturatingAdd(w.occurrences[0], added[0]);
        w.occurrences[1] = saturatingAdd(w.occurrences[1], added[1]);
      }
    }
    for (const auto label : {dictionaryWord::Mail, dictionaryWord::Junk}) {
      messages[label] = saturatingAdd(messages[label], summary.messages(label));
    }
    steps = summary.steps();
  }

  bool step(bool forgetting, dictionaryWord::mailCategory label,
            std::uint32_t counted, bool hasTokens) override {
    if (steps == 0 || forgetting != runForgetting || label != runLabel) {
      if (steps > 0) {
        endRun();
      }
      runForgetting = forgetting;
      runLabel = label;
      run = 0;
    }
    steps++;
    run = saturatingAdd(run, counted);
    stepHasTokens = hasTokens;
    return true;
  }

  void token(std::string_view text, std::uint32_t times) override {
    if (!stepHasTokens) {
      return;
    }
    const std::size_t found = find(text);
    if (found == npos) {
      return;
    }
    word& w = state[found];
    if (w.lastStep == steps) {
      return;  // named before in this message: counted once
    }
    w.lastStep = steps;
    if (!runForgetting) {
      if (!w.exists) {
        w = {true, {0, 0}, false, steps};
      }
      w.occurrences[runLabel] = saturatingAdd(w.occurrences[runLabel], times);
      return;
    }
    std::uint32_t& n = w.occurrences[runLabel];
    if (!w.exists || n == 0) {
      return;
    }
    n = n > times ? n - times : 0;
    if (w.occurrences[0] == 0 && w.occurrences[1] == 0) {
      w.uncounted = true;
    }
  }

  // Ends the last run; then the counts are final. False when there was
  // no step at all.
  bool finish() {
    if (steps > 0) {
      endRun();
    }
    return steps > 0;
  }

  std::vector<word> state;
  std::uint32_t messages[2] = {0, 0};

 private:
  void endRun() {
    std::uint32_t& count = messages[runLabel];
    if (!runForgetting) {
      count = saturatingAdd(count, run);
      return;
    }
    for (word& w : state) {
      if (w.uncounted && w.occurrences[0] == 0 && w.occurrences[1] == 0) {
        w.exists = false;
      }
      w.uncounted = false;
    }
    count = count > run ? count - run : 0;
  }

  // A hash of a token's bytes taken eight at a time: every token of a
  // journal is looked up, and most are not the message's. Kept in memory
  // only, so the host's byte order does not matter.
  static std::uint32_t quickHash(std::string_view text) {
    std::uint64_t hash = text.size() * 0x9E3779B97F4A7C15ULL;
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      hash = (hash ^ v) * 0xFF51AFD7ED558CCDULL;
      hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    for (; n > 0; n--) {
      tail = (tail << 8) | static_cast<unsigned char>(p[n - 1]);
    }
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    return static_cast<std::uint32_t>(hash ^ (hash >> 29));
  }

  // The message's index of the token, or npos. A table a quarter full
  // turns most strangers away at their first slot.
  std::size_t find(std::string_view text) const {
    const std::uint32_t hash = quickHash(text);
    const std::size_t mask = places.size() - 1;
    for (std::size_t at = hash & mask; places[at].index != 0;
         at = (at + 1) & mask) {
      if (places[at].hash == hash &&
          tokens.token(places[at].index - 1) == text) {
        return places[at].index - 1;
      }
    }
    return npos;
  }
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  struct place {
    std::uint32_t hash;
    std::uint32_t index;  // the token's index + 1; 0 for an empty place
  };
  const tokenizedMessage& tokens;
  std::vector<place> places;
  std::size_t steps = 0;
  bool runForgetting = false;
  dictionaryWord::mailCategory runLabel = dictionaryWord::Mail;
  unsigned run = 0;
  bool stepHasTokens = false;
};

}  // namespace

bool dictionaryMethod::ratingsWithJournal(const tokenizedMessage& message,
                                          std::vector<double>& ratings) const {
  if (!journal.owner) {
    return false;
  }
  wordsOfOneMessage replayed(message, words);
  journalSummary summary;
  std::size_t from = trainingJournal::headerSize;
  if (summary.attach(journalSummaryBytes.bytes, journalStore, journal.bytes)) {
    replayed.startFrom(summary);
    from = summary.coveredEnd();
  }
  trainingJournal::visit(journal.bytes, journalStore, replayed, from);
  if (!replayed.finish()) {
    return false;  // no step: the dictionary's own ratings stand
  }
  ratings.clear();
  ratings.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); i++) {
    const wordsOfOneMessage::word& w = replayed.state[i];
    if (!w.exists) {
      ratings.push_back(novelWordProbability);
      continue;
    }
    dictionaryWord now;
    now.occurrences[dictionaryWord::Mail] = w.occurrences[0];
    now.occurrences[dictionaryWord::Junk] = w.occurrences[1];
    now.computeJunkProbability(replayed.messages[0], replayed.messages[1],
                               mailBias, minOccurrences);
    const double p = now.junkProbability;
    ratings.push_back(p >= 0 ? std::clamp(p, lowestRating, highestRating)
                             : novelWordProbability);
  }
  return true;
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
