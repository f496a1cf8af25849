// The accuracy report: labelled scores of messages whose true category is
// known, and the figures a user judges a set-up by: verdict counts at the
// thresholds, the area above the ROC curve, junk caught for a given loss of
// mail, and the points of the ROC curve.
#ifndef CHAFFSIFT_CLASSIFIER_ACCURACYREPORT_H
#define CHAFFSIFT_CLASSIFIER_ACCURACYREPORT_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace chaffsift {

// The value with at most digits significant digits, as the report prints
// numbers: the same text in every locale.
std::string shortNumber(double value, int digits);

class accuracyReport {
 public:
  struct verdictCounts {
    std::size_t falsePositives;  // mail at or above the junk threshold
    std::size_t falseNegatives;  // junk at or below the mail threshold
    std::size_t unsure;          // either kind between the two
  };

  void add(double score, bool isJunk);
  void clear();
  std::size_t mailCount() const { return mailScores.size(); }
  std::size_t junkCount() const { return junkScores.size(); }

  // Verdicts as --classify gives them: junk at or above junkBar, else mail
  // at or below mailBar, else unsure.
  verdictCounts verdicts(double junkBar, double mailBar) const;
  // 100 x the share of (mail, junk) pairs in which the mail message scores
  // higher, ties counted half; 0 when either kind is missing.
  double oneMinusAucPercent() const;
  // Junk scored above every mail message but the floor(fraction x mail)
  // highest-scoring ones.
  std::size_t junkCaughtAtMailLoss(double fraction) const;
  // The highest mail score (-1 without mail) and the lowest junk score
  // (2 without junk).
  double highestMailScore() const;
  double lowestJunkScore() const;

  // Every figure, in lines of text, for the method named.
  void print(std::ostream& os, const std::string& method, double junkBar,
             double mailBar) const;
  // The ROC points, one line each from the strictest threshold down: the
  // percentage of mail lost and of junk caught when every message scoring
  // at or above one of the distinct scores is called junk.
  void writeRocData(std::ostream& os) const;

 private:
  std::vector<double> mailScores;
  std::vector<double> junkScores;
};

}  // namespace chaffsift

#endif
