// The dictionary method: training counts every token under its category,
// a word's probability comes from its counts, and a message is rated by
// the distinct tokens farthest from neutral, combined into one junk
// probability. The ranking functions are free, for tests.
#ifndef CHAFFSIFT_CLASSIFIER_DICTIONARYMETHOD_H
#define CHAFFSIFT_CLASSIFIER_DICTIONARYMETHOD_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "classifier/scoringMethod.h"
#include "dictionary/dictionary.h"
#include "platform/fileBinding.h"
#include "platform/sharedBytes.h"

namespace chaffsift {

// The counts a probability is computed from where the stored ones are out
// of date.
struct countsRating {
  std::uint32_t mailMessages;
  std::uint32_t junkMessages;
  double bias;
  std::uint32_t minimum;
};

// The token's stored probability (or, given counts, the one its counters
// give now), held within 0.01..0.99, or the novel word probability when it
// has none.
double tokenRating(const dictionary& words, const std::string& text,
                   double novelProbability,
                   const countsRating* counts = nullptr);

// One distinct token of a message as the dictionary method weighs it.
struct ratedToken {
  double significance;  // |probability - 0.5|
  double probability;
  const std::string* text;
};

// Rates every distinct token of the message into ranked and puts the count
// most significant first (of equal ones the greater text first); returns
// how many that is: count, or fewer when the message has fewer tokens.
std::size_t rankTokens(const tokenizedMessage& message, const dictionary& words,
                       double novelProbability, unsigned count,
                       std::vector<ratedToken>& ranked,
                       const countsRating* counts = nullptr);

// The same from a probability given for each distinct token, in order.
std::size_t rankRated(const tokenizedMessage& message,
                      const std::vector<double>& probabilities, unsigned count,
                      std::vector<ratedToken>& ranked);

// The junk probability that the first n ranked tokens give together,
// probP / (probP + probQ) of the products of p and of 1 - p; 0.5 for none.
double combinedRating(const std::vector<ratedToken>& ranked, std::size_t n,
                      double& probP, double& probQ);

class dictionaryMethod : public scoringMethod {
 public:
  // Learns into words, which must outlive this, and scores with them.
  explicit dictionaryMethod(dictionary& words);
  // Learns into a dictionary of its own.
  dictionaryMethod();

  const char* name() const override { return "default"; }
  void beginChange() override { applyJournal(); }
  void learn(const tokenizedMessage& message,
             dictionaryWord::mailCategory category) override;
  void forget(const tokenizedMessage& message,
              dictionaryWord::mailCategory category) override;
  void countMessages(dictionaryWord::mailCategory category, unsigned messages,
                     bool forgotten) override;
  void forgetLabel(dictionaryWord::mailCategory category) override;
  // Recomputes every word's probability from the counts.
  void settle() override;
  // One message is rated with the probabilities as they stand, so that a
  // run that reads a dictionary and classifies touches only the words the
  // message has.
  void settleForOneMessage() override {}
  // Recomputes the probabilities of the message's words alone.
  void settleFor(const tokenizedMessage& message) override;
  double junkProbability(const tokenizedMessage& message) const override;
  double explain(const tokenizedMessage& message, std::ostream* log,
                 std::vector<std::string>* wordLines) const override;
  std::unique_ptr<scoringMethod> fresh() const override;

  // Whether the probabilities are still those the run's first dictionary
  // file brought: nothing has recomputed them yet.
  bool probabilitiesAsRead() const { return asRead; }
  // After a dictionary file was merged in: the first read of a run keeps
  // the probabilities stored in its file; every later one recomputes from
  // the merged counts.
  void afterRead();
  // After a journal was replayed into the words read: until the next
  // settle(), a message is rated from its words' counters, so that rating
  // one message does not recompute every word.
  void rateFromCounts() { fromCounts = true; }

  // A journal of steps (bound to store) read with the dictionary file and
  // not replayed yet: rating one message takes from it only what it says
  // of the message's words, which costs a small part of replaying it into
  // a dictionary of a hundred thousand words. Everything else this method
  // does replays it whole first; so must whoever reads the words apart
  // from this method (applyJournal). The journal's summary, when it has
  // one that fits it, stands for the records it covers.
  void deferJournal(sharedBytes bytes, const fileBinding& store,
                    sharedBytes summary = {});
  void applyJournal();

  // One header line naming a significant word, its rank and rating.
  static std::string significantWordLine(unsigned rank, double probability,
                                         const std::string& text);

 private:
  std::unique_ptr<dictionary> own;
  dictionary& words;
  bool asRead = true;
  bool fromCounts = false;
  // Words a forgetting left counted nowhere; they go when it is complete.
  std::vector<std::string> uncounted;
  // The journal deferJournal was given, until applied.
  sharedBytes journal;
  sharedBytes journalSummaryBytes;
  fileBinding journalStore;

  // Each distinct token's rating as the dictionary would give it with the
  // pending journal replayed; false, ratings untouched, when no journal is
  // pending or it holds no step.
  bool ratingsWithJournal(const tokenizedMessage& message,
                          std::vector<double>& ratings) const;
};

}  // namespace chaffsift

#endif
