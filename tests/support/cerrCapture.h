// Test support: collects what code under test writes on standard error, so
// that a test can compare the exact messages and keep the test log clean.
#ifndef CHAFFSIFT_TESTS_SUPPORT_CERRCAPTURE_H
#define CHAFFSIFT_TESTS_SUPPORT_CERRCAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

namespace chaffsift {

// Standard error goes into a string while this lives.
class cerrCapture {
 public:
  cerrCapture() : saved(std::cerr.rdbuf(captured.rdbuf())) {}
  ~cerrCapture() { std::cerr.rdbuf(saved); }
  cerrCapture(const cerrCapture&) = delete;
  cerrCapture& operator=(const cerrCapture&) = delete;
  std::string text() const { return captured.str(); }

 private:
  std::ostringstream captured;
  std::streambuf* saved;
};

}  // namespace chaffsift

#endif
