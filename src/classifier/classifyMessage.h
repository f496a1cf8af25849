// Rates one message: reads every token of the input, looks each distinct
// token up in the dictionary, keeps the ones farthest from neutral and
// combines them into one junk probability. Writes the verdict into the
// transcript and the parser diagnostics file when they are asked for.
#ifndef CHAFFSIFT_CLASSIFIER_CLASSIFYMESSAGE_H
#define CHAFFSIFT_CLASSIFIER_CLASSIFYMESSAGE_H

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "tokenizer/tokenParser.h"

namespace chaffsift {

class learnedModel;
class mailFolder;

enum class verdict { Junk, Mail, Indeterminate };

// Junk at or above the junk threshold, else mail at or below the mail
// threshold, else neither; the junk threshold wins where the two overlap.
verdict decideVerdict(double probability, double junkAt, double mailAt);

// The token's stored probability, held within 0.01..0.99, or the novel word
// probability when it has none.
double tokenRating(const dictionary& words, const std::string& text,
                   double novelProbability);

// One distinct token of a message as the dictionary method weighs it.
struct ratedToken {
  double significance;  // |probability - 0.5|
  double probability;
  const std::string* text;
};

// Rates every distinct token into ranked and puts the count most
// significant first (of equal ones the greater text first); returns how
// many that is: count, or fewer when the message has fewer tokens.
std::size_t rankTokens(const std::vector<std::string>& distinct,
                       const dictionary& words, double novelProbability,
                       unsigned count, std::vector<ratedToken>& ranked);

// The junk probability that the first n ranked tokens give together,
// probP / (probP + probQ) of the products of p and of 1 - p; 0.5 for none.
double combinedRating(const std::vector<ratedToken>& ranked, std::size_t n,
                      double& probP, double& probQ);

class classifyMessage {
 public:
  // Significance |p - 0.5| to token text; equal significances stay in the
  // order inserted.
  using ranking = std::multimap<double, std::string>;

  // The folder and the dictionary are not owned and must outlive this.
  classifyMessage(mailFolder& folder, const dictionary& words,
                  unsigned significantWordCount, double novelProbability);

  // Rates with the learned model instead of the dictionary; the model is
  // not owned, must outlive this and be settled. The reports then name no
  // significant words.
  void useModel(const learnedModel* learned) { model = learned; }

  // Reads the input to its end and returns its junk probability, 0.5 when
  // no token decides. Writes the reports the settings ask for.
  double classifyThis();

  // Inserts before where one line per significant token, most significant
  // first.
  void addSignificantWordDiagnostics(std::list<std::string>& lines,
                                     std::list<std::string>::iterator where,
                                     const ranking& ranked) const;

  // The token's rating (see tokenRating).
  double rate(const std::string& text) const {
    return tokenRating(words, text, novelProbability);
  }

 private:
  void writeDiagnosticsFile(double result, const ranking& ranked);
  void completeTranscript(double result, const ranking& ranked) const;
  unsigned chosenCount(const ranking& ranked) const;

  mailFolder& folder;
  tokenParser parser;
  unsigned significantWordCount;
  const dictionary& words;
  double novelProbability;
  const learnedModel* model = nullptr;
};

}  // namespace chaffsift

#endif
