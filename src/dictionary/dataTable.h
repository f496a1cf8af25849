// A growable table of numbers with descriptive statistics, from the
// program's small statistics library. The statistics never change the table;
// those that need the values in order sort a copy.
#ifndef CHAFFSIFT_DICTIONARY_DATATABLE_H
#define CHAFFSIFT_DICTIONARY_DATATABLE_H

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <vector>

namespace chaffsift {

// On an empty table every statistic is undefined; callers check first.
template <typename T>
class dataTable : public std::vector<T> {
 public:
  double mean() const {
    double sum = 0;
    for (const T& x : *this) {
      sum += x;
    }
    return sum / n();
  }

  double geometricMean() const {
    double product = 1;
    for (const T& x : *this) {
      product *= std::pow(static_cast<double>(x), 1.0 / n());
    }
    return product;
  }

  double harmonicMean() const {
    double sum = 0;
    for (const T& x : *this) {
      sum += 1.0 / x;
    }
    return n() / sum;
  }

  double RMS() const {
    double sum = 0;
    for (const T& x : *this) {
      sum += static_cast<double>(x) * x;
    }
    return std::sqrt(sum / n());
  }

  double median() const {
    const std::vector<T> s = sortedCopy();
    const std::size_t count = s.size();
    if (count % 2 == 1) {
      return s[count / 2];
    }
    return (s[count / 2 - 1] + s[count / 2]) / 2.0;
  }

  // The most frequent value; the smallest among equally frequent ones.
  double mode() const {
    const std::vector<T> s = sortedCopy();
    std::size_t bestCount = 0;
    T best{};
    for (std::size_t i = 0; i < s.size();) {
      std::size_t run = 1;
      while (i + run < s.size() && s[i + run] == s[i]) {
        run++;
      }
      if (run > bestCount) {
        bestCount = run;
        best = s[i];
      }
      i += run;
    }
    return best;
  }

  // With m = n*k: x(floor(m)+1) when m is fractional, else the average of
  // x(m) and x(m+1), positions counted from 1. At k = 0 or 1 the position
  // outside the table is taken as the nearest end.
  double percentile(double k) const {
    assert(k >= 0 && k <= 1 && "k>=0&&k<=1");
    const std::vector<T> s = sortedCopy();
    const double m = n() * k;
    const double whole = std::floor(m);
    if (m != whole) {
      return at1(s, static_cast<std::size_t>(whole) + 1);
    }
    const std::size_t pos = static_cast<std::size_t>(whole);
    return (at1(s, pos) + at1(s, pos + 1)) / 2.0;
  }

  // The sample variance, divided by n - 1.
  double variance() const { return sumOfPowers(2) / (n() - 1); }

  double centralMoment(int k) const { return sumOfPowers(k) / n(); }

  double skewness() const {
    const double s = std::sqrt(centralMoment(2));
    return centralMoment(3) / (s * s * s);
  }

  // Not reduced by 3.
  double kurtosis() const {
    const double m2 = centralMoment(2);
    return centralMoment(4) / (m2 * m2);
  }

 private:
  double n() const { return static_cast<double>(this->size()); }

  std::vector<T> sortedCopy() const {
    std::vector<T> s(this->begin(), this->end());
    std::sort(s.begin(), s.end());
    return s;
  }

  static double at1(const std::vector<T>& s, std::size_t position) {
    position = std::clamp<std::size_t>(position, 1, s.size());
    return s[position - 1];
  }

  double sumOfPowers(int k) const {
    const double average = mean();
    double sum = 0;
    for (const T& x : *this) {
      sum += std::pow(x - average, k);
    }
    return sum;
  }
};

}  // namespace chaffsift

#endif
