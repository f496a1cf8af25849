#include "classifier/accuracyReport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "classifier/classifyMessage.h"
#include "settings/settings.h"

namespace chaffsift {

std::string shortNumber(double value, int digits) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os.precision(digits);
  os << value;
  return os.str();
}

namespace {

std::string percentOf(std::size_t part, std::size_t whole) {
  return shortNumber(whole == 0 ? 0.0
                                : 100.0 * static_cast<double>(part) /
                                      static_cast<double>(whole),
                     4) +
         "%";
}

// The mail losses the report names, as fractions of the mail messages.
constexpr double reportedLosses[] = {0.001, 0.005, 0.01};

}  // namespace

void accuracyReport::add(double score, bool isJunk) {
  (isJunk ? junkScores : mailScores).push_back(score);
}

void accuracyReport::clear() {
  mailScores.clear();
  junkScores.clear();
}

accuracyReport::verdictCounts accuracyReport::verdicts(double junkBar,
                                                       double mailBar) const {
  verdictCounts counts{0, 0, 0};
  for (double s : mailScores) {
    switch (decideVerdict(s, junkBar, mailBar)) {
      case verdict::Junk:
        counts.falsePositives++;
        break;
      case verdict::Indeterminate:
        counts.unsure++;
        break;
      case verdict::Mail:
        break;
    }
  }
  for (double s : junkScores) {
    switch (decideVerdict(s, junkBar, mailBar)) {
      case verdict::Mail:
        counts.falseNegatives++;
        break;
      case verdict::Indeterminate:
        counts.unsure++;
        break;
      case verdict::Junk:
        break;
    }
  }
  return counts;
}

double accuracyReport::oneMinusAucPercent() const {
  if (mailScores.empty() || junkScores.empty()) {
    return 0;
  }
  std::vector<double> mail = mailScores;
  std::vector<double> junk = junkScores;
  std::sort(mail.begin(), mail.end());
  std::sort(junk.begin(), junk.end());
  // For each mail score: junk below it count whole, junk equal to it half.
  // Twice the sum stays a whole number, exact in a double far beyond any
  // folder's size.
  double twiceWrong = 0;
  std::size_t below = 0;
  std::size_t notAbove = 0;
  for (double s : mail) {
    while (below < junk.size() && junk[below] < s) {
      below++;
    }
    notAbove = std::max(notAbove, below);
    while (notAbove < junk.size() && junk[notAbove] == s) {
      notAbove++;
    }
    twiceWrong += static_cast<double>(below + notAbove);
  }
  return 100.0 * twiceWrong /
         (2.0 * static_cast<double>(mail.size()) *
          static_cast<double>(junk.size()));
}

std::size_t accuracyReport::junkCaughtAtMailLoss(double fraction) const {
  const std::size_t lost = static_cast<std::size_t>(
      std::floor(fraction * static_cast<double>(mailScores.size())));
  if (lost >= mailScores.size()) {
    return junkScores.size();
  }
  std::vector<double> mail = mailScores;
  std::nth_element(mail.begin(), mail.begin() + static_cast<long>(lost),
                   mail.end(), std::greater<double>());
  const double bar = mail[lost];
  return static_cast<std::size_t>(
      std::count_if(junkScores.begin(), junkScores.end(),
                    [bar](double s) { return s > bar; }));
}

double accuracyReport::highestMailScore() const {
  return mailScores.empty()
             ? -1
             : *std::max_element(mailScores.begin(), mailScores.end());
}

double accuracyReport::lowestJunkScore() const {
  return junkScores.empty()
             ? 2
             : *std::min_element(junkScores.begin(), junkScores.end());
}

void accuracyReport::print(std::ostream& os, const std::string& method,
                           double junkBar, double mailBar) const {
  const std::size_t nMail = mailCount();
  const std::size_t nJunk = junkCount();
  const verdictCounts counts = verdicts(junkBar, mailBar);
  os << "Accuracy of the " << method << " method on " << nMail << " mail and "
     << nJunk << " junk messages:\n";
  os << "  Junk threshold " << shortNumber(junkBar, 5) << ", mail threshold "
     << shortNumber(mailBar, 5) << ":\n";
  os << "    False positives: " << counts.falsePositives << " ("
     << percentOf(counts.falsePositives, nMail) << " of mail)\n";
  os << "    False negatives: " << counts.falseNegatives << " ("
     << percentOf(counts.falseNegatives, nJunk) << " of junk)\n";
  os << "    Unsure: " << counts.unsure << '\n';
  os << "  1-AUC: " << shortNumber(oneMinusAucPercent(), 4) << "%\n";
  for (double loss : reportedLosses) {
    const std::size_t lost =
        static_cast<std::size_t>(std::floor(loss * static_cast<double>(nMail)));
    os << "  Junk caught with " << shortNumber(100 * loss, 3)
       << "% of mail lost (" << lost << "): " << junkCaughtAtMailLoss(loss)
       << " of " << nJunk << '\n';
  }
  if (nMail > 0) {
    os << "  No false positives with a junk threshold above "
       << shortNumber(highestMailScore(), 6) << " (catches "
       << junkCaughtAtMailLoss(0) << " of " << nJunk << ")\n";
  }
  if (nJunk > 0) {
    const double lowest = lowestJunkScore();
    const std::size_t below = static_cast<std::size_t>(
        std::count_if(mailScores.begin(), mailScores.end(),
                      [lowest](double s) { return s < lowest; }));
    os << "  No false negatives with a mail threshold below "
       << shortNumber(lowest, 6) << " (passes " << below << " of " << nMail
       << ")\n";
  }
}

void accuracyReport::writeRocData(std::ostream& os) const {
  std::vector<double> mail = mailScores;
  std::vector<double> junk = junkScores;
  std::sort(mail.begin(), mail.end(), std::greater<double>());
  std::sort(junk.begin(), junk.end(), std::greater<double>());
  std::size_t m = 0;
  std::size_t j = 0;
  os << "0 0\n";
  while (m < mail.size() || j < junk.size()) {
    double s = m < mail.size() ? mail[m] : junk[j];
    if (j < junk.size() && junk[j] > s) {
      s = junk[j];
    }
    while (m < mail.size() && mail[m] == s) {
      m++;
    }
    while (j < junk.size() && junk[j] == s) {
      j++;
    }
    os << shortNumber(mail.empty() ? 0.0
                                   : 100.0 * static_cast<double>(m) /
                                         static_cast<double>(mail.size()),
                      8)
       << ' '
       << shortNumber(junk.empty() ? 0.0
                                   : 100.0 * static_cast<double>(j) /
                                         static_cast<double>(junk.size()),
                      8)
       << '\n';
  }
}

}  // namespace chaffsift
