// The scores a run gathers for its accuracy report, one set for each
// scoring method in the order the method first gathered, so that one run
// can report on several methods and draw them on one ROC picture.
#ifndef CHAFFSIFT_CLASSIFIER_SCORESETS_H
#define CHAFFSIFT_CLASSIFIER_SCORESETS_H

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "classifier/accuracyReport.h"

namespace chaffsift {

class scoreSets {
 public:
  // The set of the method named, made empty the first time.
  accuracyReport& under(const std::string& method);
  void clear() { sets.clear(); }

  // One report for each set; with none, the empty report of the method
  // named.
  void print(std::ostream& os, const std::string& method, double junkBar,
             double mailBar) const;
  // Writes base.dat (one block of ROC points for each set, as
  // accuracyReport::writeRocData gives them) and base.gp, which draws the
  // junk missed against the mail lost on logit scales with a line for each
  // method, and runs gnuplot and pnmtopng to make base.png. False when the
  // image could not be made (reported on standard error).
  bool plotRocCurves(const std::string& base, const std::string& method) const;

 private:
  // The sets, or one empty set of the method named when there are none.
  std::vector<std::pair<std::string, accuracyReport>> orNone(
      const std::string& method) const;

  std::vector<std::pair<std::string, accuracyReport>> sets;
};

}  // namespace chaffsift

#endif
