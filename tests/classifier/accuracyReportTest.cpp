#include "classifier/accuracyReport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "classifier/scoreSets.h"
#include "platform/plotPipeline.h"
#include "support/cerrCapture.h"
#include "support/fileText.h"
#include "support/scratchFolder.h"

namespace chaffsift {

namespace {

accuracyReport reportOf(const std::vector<double>& mail,
                        const std::vector<double>& junk) {
  accuracyReport r;
  for (double s : mail) {
    r.add(s, false);
  }
  for (double s : junk) {
    r.add(s, true);
  }
  return r;
}

}  // namespace

// Mail 0.1 0.2 0.4 0.8 against junk 0.3 0.8 0.9: of the 12 pairs, mail
// scores higher in (0.4, 0.3) and (0.8, 0.3) and ties in (0.8, 0.8), so
// 2.5 of 12 pairs are wrong: 20.8333...%.
TEST(accuracyReport, oneMinusAucCountsTiesHalf) {
  EXPECT_NEAR(
      reportOf({0.1, 0.2, 0.4, 0.8}, {0.3, 0.8, 0.9}).oneMinusAucPercent(),
      100.0 * 2.5 / 12, 1e-12);
  struct row {
    std::vector<double> mail, junk;
    double want;
    const char* why;
  };
  const row rows[] = {
      {{0.1, 0.2}, {0.8, 0.9}, 0, "separated"},
      {{0.8, 0.9}, {0.1, 0.2}, 100, "inverted"},
      {{0.5, 0.5}, {0.5}, 50, "all tied"},
      {{0.3, 0.5, 0.5}, {0.5, 0.5}, 100.0 * 2 / 6, "two mail tie two junk"},
      {{}, {0.5}, 0, "no mail"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_NEAR(reportOf(r.mail, r.junk).oneMinusAucPercent(), r.want, 1e-12);
  }
}

TEST(accuracyReport, verdictsFollowBothThresholds) {
  const accuracyReport r = reportOf({0.1, 0.2, 0.4, 0.8}, {0.3, 0.8, 0.9});
  struct row {
    double junkBar, mailBar;
    std::size_t fp, fn, unsure;
  };
  const row rows[] = {
      // 0.8 mail is junk (at the threshold), 0.4 mail and 0.3 junk unsure.
      {0.8, 0.2, 1, 0, 2},
      // No band: 0.3 and 0.8 junk fall to mail.
      {0.85, 0.85, 0, 2, 0},
      // A mail threshold above the junk one: junk is decided first.
      {0.3, 0.9, 2, 0, 0},
  };
  for (const row& w : rows) {
    const accuracyReport::verdictCounts c = r.verdicts(w.junkBar, w.mailBar);
    EXPECT_EQ(c.falsePositives, w.fp) << w.junkBar << ' ' << w.mailBar;
    EXPECT_EQ(c.falseNegatives, w.fn) << w.junkBar << ' ' << w.mailBar;
    EXPECT_EQ(c.unsure, w.unsure) << w.junkBar << ' ' << w.mailBar;
  }
}

TEST(accuracyReport, junkCaughtDropsTheFloorOfTheLossInMail) {
  const accuracyReport r = reportOf({0.1, 0.2, 0.4, 0.8}, {0.3, 0.8, 0.9});
  EXPECT_EQ(r.junkCaughtAtMailLoss(0), 1u);     // above 0.8: only 0.9
  EXPECT_EQ(r.junkCaughtAtMailLoss(0.25), 2u);  // one lost: above 0.4
  EXPECT_EQ(r.junkCaughtAtMailLoss(0.49), 2u);  // floor(1.96) is 1
  EXPECT_EQ(r.junkCaughtAtMailLoss(0.5), 3u);   // two lost: above 0.2
  EXPECT_EQ(r.junkCaughtAtMailLoss(1), 3u);     // all mail lost

  // 0.1% of 999 mail messages is less than one: none may be lost.
  std::vector<double> mail(999, 0.0);
  mail[0] = 0.7;
  const accuracyReport big = reportOf(mail, {0.5, 0.6, 0.8});
  EXPECT_EQ(big.junkCaughtAtMailLoss(0.001), 1u);
  mail.push_back(0.0);
  EXPECT_EQ(reportOf(mail, {0.5, 0.6, 0.8}).junkCaughtAtMailLoss(0.001), 3u);
}

TEST(accuracyReport, rocDataStepsThroughDistinctScores) {
  std::ostringstream os;
  reportOf({0.2, 0.6}, {0.6, 0.9}).writeRocData(os);
  // Thresholds 0.9, 0.6 (a tie of one each), 0.2.
  EXPECT_EQ(os.str(), "0 0\n0 50\n50 100\n100 100\n");
}

TEST(accuracyReport, printsEveryFigure) {
  std::ostringstream os;
  reportOf({0.1, 0.2, 0.4, 0.8}, {0.3, 0.8, 0.9})
      .print(os, "default", 0.8, 0.2);
  EXPECT_EQ(os.str(),
            "Accuracy of the default method on 4 mail and 3 junk messages:\n"
            "  Junk threshold 0.8, mail threshold 0.2:\n"
            "    False positives: 1 (25% of mail)\n"
            "    False negatives: 0 (0% of junk)\n"
            "    Unsure: 2\n"
            "  1-AUC: 20.83%\n"
            "  Junk caught with 0.1% of mail lost (0): 1 of 3\n"
            "  Junk caught with 0.5% of mail lost (0): 1 of 3\n"
            "  Junk caught with 1% of mail lost (0): 1 of 3\n"
            "  No false positives with a junk threshold above 0.8 (catches 1 "
            "of 3)\n"
            "  No false negatives with a mail threshold below 0.3 (passes 2 "
            "of 4)\n");
}

// The curve's name reaches gnuplot twice, as its script and inside the
// script as the data file: neither may run a command.
class accuracyReportCurve : public enteredScratchFolder {};

TEST_F(accuracyReportCurve, nameRunsNoCommand) {
  if (findOnSearchPath("gnuplot").empty() ||
      findOnSearchPath("pnmtopng").empty()) {
    GTEST_SKIP() << "gnuplot or pnmtopng is not installed";
  }
  const std::string base = "<touch curveRan;true ";
  const cerrCapture out(std::cout);
  const cerrCapture err;
  scoreSets sets;
  sets.under("default") = reportOf({0.2, 0.6}, {0.6, 0.9});
  EXPECT_TRUE(sets.plotRocCurves(base, "default")) << err.text();
  EXPECT_EQ(fileText(base + ".png").substr(1, 3), "PNG");
  EXPECT_FALSE(std::filesystem::exists("curveRan"));
}

}  // namespace chaffsift
