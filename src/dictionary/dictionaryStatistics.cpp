#include "dictionary/dictionaryStatistics.h"

#include <cmath>
#include <iostream>

#include "dictionary/dataTable.h"
#include "settings/settings.h"

namespace chaffsift {

void dictionaryStatistics::print(const dictionary& d, std::ostream& os) {
  if (verbose) {
    std::cerr << "Computing dictionary statistics.\n";
  }
  os << "Dictionary statistics:\n";
  dataTable<double> probabilities;
  for (const dictionaryWord& w : d) {
    if (w.junkProbability >= 0) {
      probabilities.push_back(w.junkProbability);
    }
  }
  if (probabilities.empty()) {
    os << "No word has a known probability.\n";
    return;
  }
  os << "Mean = " << probabilities.mean() << '\n';
  os << "Geometric mean = " << probabilities.geometricMean() << '\n';
  os << "Harmonic mean = " << probabilities.harmonicMean() << '\n';
  os << "RMS = " << probabilities.RMS() << '\n';
  os << "Median = " << probabilities.median() << '\n';
  os << "Mode = " << probabilities.mode() << '\n';
  os << "Percentile(0.5) = " << probabilities.percentile(0.5) << '\n';
  os << "Quartile(1) = " << probabilities.percentile(0.25) << '\n';
  os << "Quartile(3) = " << probabilities.percentile(0.75) << '\n';
  os << "Variance = " << probabilities.variance() << '\n';
  os << "Standard deviation = " << std::sqrt(probabilities.variance()) << '\n';
  os << "CentralMoment(3) = " << probabilities.centralMoment(3) << '\n';
  os << "Skewness = " << probabilities.skewness() << '\n';
  os << "Kurtosis = " << probabilities.kurtosis() << '\n';
}

std::vector<unsigned> dictionaryStatistics::histogram(const dictionary& d,
                                                      unsigned nBins) {
  std::vector<unsigned> bins(nBins, 0);
  if (nBins == 0) {
    return bins;
  }
  for (const dictionaryWord& w : d) {
    if (!(w.junkProbability >= 0)) {
      continue;
    }
    // Recomputed probabilities stay below 1; one read from a file and not
    // yet recomputed may not, and goes into the last bin.
    const double scaled = w.junkProbability * nBins;
    const unsigned bin =
        scaled >= nBins ? nBins - 1 : static_cast<unsigned>(scaled);
    bins[bin]++;
  }
  return bins;
}

}  // namespace chaffsift
