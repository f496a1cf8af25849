#include "classifier/scoreSets.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/plotPipeline.h"
#include "settings/escapeControls.h"
#include "settings/settings.h"

namespace chaffsift {

namespace {

// The shares the axes mark, as the spam track's plots mark them.
constexpr std::pair<const char*, double> axisMarks[] = {
    {"0.01", 0.0001}, {"0.1", 0.001}, {"1", 0.01}, {"10", 0.1}, {"50", 0.5}};

// The share of half a message among count (of one, when there are none).
double halfAMessage(std::size_t count) {
  return 0.5 / static_cast<double>(std::max<std::size_t>(count, 1));
}

std::string marks() {
  std::ostringstream text;
  const char* separator = "(";
  for (const auto& [label, share] : axisMarks) {
    text << separator << '"' << label << "\" logit(" << shortNumber(share, 6)
         << ')';
    separator = ", ";
  }
  text << ')';
  return text.str();
}

}  // namespace

accuracyReport& scoreSets::under(const std::string& method) {
  for (auto& [name, report] : sets) {
    if (name == method) {
      return report;
    }
  }
  sets.emplace_back(method, accuracyReport());
  return sets.back().second;
}

std::vector<std::pair<std::string, accuracyReport>> scoreSets::orNone(
    const std::string& method) const {
  if (sets.empty()) {
    return {{method, accuracyReport()}};
  }
  return sets;
}

void scoreSets::print(std::ostream& os, const std::string& method,
                      double junkBar, double mailBar) const {
  for (const auto& [name, report] : orNone(method)) {
    report.print(os, name, junkBar, mailBar);
  }
}

bool scoreSets::plotRocCurves(const std::string& base,
                              const std::string& method) const {
  if (verbose) {
    std::cerr << "Plotting ROC curve to " << escapeControls(base) << ".png\n";
  }
  const auto all = orNone(method);
  std::ofstream script(base + ".gp");
  std::ofstream data(base + ".dat");
  // A logit scale has no place for none lost or all caught: such a point
  // sits at half a message's share, and the axes reach that far.
  double lowest = axisMarks[0].second;
  for (const auto& [name, report] : all) {
    lowest = std::min({lowest, halfAMessage(report.mailCount()),
                       halfAMessage(report.junkCount())});
  }
  script << "set term pbm small color\n"
            "logit(p) = log(p / (1 - p))\n"
            "set xrange [logit("
         << shortNumber(lowest, 6) << "):logit(0.5)]\n"
         << "set yrange [logit(" << shortNumber(lowest, 6) << "):logit(0.5)]\n"
         << "set xtics " << marks() << "\nset ytics " << marks() << '\n'
         << "set grid\n"
            "set key top right\n"
            "set title \"ROC curve\"\n"
            "set xlabel \"Mail lost (%, logit scale)\"\n"
            "set ylabel \"Junk missed (%, logit scale)\"\n"
            "plot ";
  const std::string file = gnuplotDataFile(base);
  for (std::size_t i = 0; i < all.size(); i++) {
    const auto& [name, report] = all[i];
    if (i > 0) {
      data << "\n\n";  // the next block: gnuplot's next index
      script << ", \\\n     ";
    }
    report.writeRocData(data);
    const double mailEdge = halfAMessage(report.mailCount());
    const double junkEdge = halfAMessage(report.junkCount());
    script << file << " index " << i
           << " using (logit($1 > 0 ? $1 / 100 : " << shortNumber(mailEdge, 6)
           << ")):(logit($2 < 100 ? 1 - $2 / 100 : " << shortNumber(junkEdge, 6)
           << ")) title "
           << gnuplotString(name + " (1-AUC " +
                            shortNumber(report.oneMinusAucPercent(), 4) + "%)")
           << " with steps";
  }
  script << '\n';
  return renderPlot(base, script, data);
}

}  // namespace chaffsift
