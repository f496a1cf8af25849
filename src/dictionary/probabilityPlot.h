// The histogram of word probabilities that --plot draws: the data and the
// gnuplot script beside each other, rendered to PNG by the plot pipeline.
#ifndef CHAFFSIFT_DICTIONARY_PROBABILITYPLOT_H
#define CHAFFSIFT_DICTIONARY_PROBABILITYPLOT_H

#include <string>

#include "dictionary/dictionary.h"

namespace chaffsift {

class probabilityPlot {
 public:
  // Writes base.dat and base.gp and runs gnuplot and pnmtopng to make
  // base.png; prints the pipeline's command line on standard output. False,
  // reported on standard error, when no image could be made.
  static bool plot(const dictionary& d, const std::string& base,
                   unsigned nBins);
};

}  // namespace chaffsift

#endif
