#include "dictionary/dataTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chaffsift {
namespace {

dataTable<double> tableOf(std::initializer_list<double> values) {
  dataTable<double> t;
  t.assign(values);
  return t;
}

// Values computed by hand: sorted 0.01 0.5 0.99, n = 3.
TEST(dataTable, threeValues) {
  const dataTable<double> t = tableOf({0.99, 0.01, 0.5});
  EXPECT_DOUBLE_EQ(t.mean(), 0.5);
  EXPECT_DOUBLE_EQ(t.median(), 0.5);
  EXPECT_DOUBLE_EQ(t.mode(), 0.01) << "all equally frequent: the smallest";
  EXPECT_DOUBLE_EQ(t.percentile(0.5), 0.5) << "m = 1.5: x(2)";
  EXPECT_DOUBLE_EQ(t.percentile(0.25), 0.01) << "m = 0.75: x(1)";
  EXPECT_DOUBLE_EQ(t.percentile(0.75), 0.99) << "m = 2.25: x(3)";
  EXPECT_NEAR(t.variance(), 0.2401, 1e-12) << "(0.49^2 * 2) / 2";
  EXPECT_NEAR(t.centralMoment(3), 0, 1e-12);
  EXPECT_NEAR(t.skewness(), 0, 1e-12);
  EXPECT_NEAR(t.kurtosis(), 1.5, 1e-12)
      << "(2 * 0.49^4 / 3) / (2 * 0.49^2 / 3)^2";
  EXPECT_NEAR(t.RMS(), std::sqrt(1.2302 / 3), 1e-12);
  EXPECT_NEAR(t.harmonicMean(), 3 / (100 + 2 + 1 / 0.99), 1e-12);
  EXPECT_NEAR(t.geometricMean(), std::cbrt(0.01 * 0.5 * 0.99), 1e-12);
}

TEST(dataTable, evenCountAveragesTheMiddlePair) {
  const dataTable<double> t = tableOf({0.99, 0.01, 0.99, 0.01});
  EXPECT_DOUBLE_EQ(t.median(), 0.5);
  EXPECT_DOUBLE_EQ(t.mode(), 0.01) << "two runs of two: the first stays";
  EXPECT_DOUBLE_EQ(t.percentile(0.5), 0.5) << "m = 2: average of x(2), x(3)";
}

TEST(dataTable, modeTakesOnlyAStrictlyLongerRun) {
  EXPECT_DOUBLE_EQ(tableOf({0.3, 0.7, 0.7, 0.3, 0.7}).mode(), 0.7);
  EXPECT_DOUBLE_EQ(tableOf({0.7, 0.3, 0.7, 0.3}).mode(), 0.3);
}

TEST(dataTable, singleValue) {
  const dataTable<double> t = tableOf({0.7});
  EXPECT_DOUBLE_EQ(t.mean(), 0.7);
  EXPECT_DOUBLE_EQ(t.median(), 0.7);
  EXPECT_DOUBLE_EQ(t.mode(), 0.7);
  EXPECT_DOUBLE_EQ(t.percentile(0.25), 0.7);
  EXPECT_DOUBLE_EQ(t.percentile(0.5), 0.7);
  EXPECT_DOUBLE_EQ(t.percentile(0.75), 0.7);
  EXPECT_TRUE(std::isnan(t.variance())) << "0 / 0";
}

TEST(dataTable, percentileAtTheEndsStaysInsideTheTable) {
  const dataTable<double> t = tableOf({0.2, 0.4});
  EXPECT_DOUBLE_EQ(t.percentile(0), 0.2);
  EXPECT_DOUBLE_EQ(t.percentile(1), 0.4);
}

TEST(dataTableDeathTest, percentileOutsideZeroToOneIsAnInternalError) {
  const dataTable<double> t = tableOf({0.2});
  EXPECT_DEATH(t.percentile(1.5), "k>=0&&k<=1");
}

}  // namespace
}  // namespace chaffsift
