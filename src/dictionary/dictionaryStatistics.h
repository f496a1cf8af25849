// Descriptive statistics of a dictionary's known word probabilities, as
// --statistics prints them, and the histogram that --plot draws.
#ifndef CHAFFSIFT_DICTIONARY_DICTIONARYSTATISTICS_H
#define CHAFFSIFT_DICTIONARY_DICTIONARYSTATISTICS_H

#include <ostream>
#include <vector>

#include "dictionary/dictionary.h"

namespace chaffsift {

class dictionaryStatistics {
 public:
  // At the stream's precision.
  static void print(const dictionary& d, std::ostream& os);
  // The counts of the histogram: probabilities p >= 0 in bin floor(p*nBins).
  static std::vector<unsigned> histogram(const dictionary& d, unsigned nBins);
};

}  // namespace chaffsift

#endif
