// Test support: collects what code under test writes on standard error (or
// on standard output, when given std::cout), so that a test can compare the
// exact messages and keep the test log clean. Only the C++ stream is taken:
// what a child process writes still reaches the test log.
#ifndef CHAFFSIFT_TESTS_SUPPORT_CERRCAPTURE_H
#define CHAFFSIFT_TESTS_SUPPORT_CERRCAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

namespace chaffsift {

// The stream's output goes into a string while this lives.
class cerrCapture {
 public:
  explicit cerrCapture(std::ostream& taken = std::cerr)
      : stream(taken), saved(taken.rdbuf(captured.rdbuf())) {}
  ~cerrCapture() { stream.rdbuf(saved); }
  cerrCapture(const cerrCapture&) = delete;
  cerrCapture& operator=(const cerrCapture&) = delete;
  std::string text() const { return captured.str(); }

 private:
  std::ostringstream captured;
  std::ostream& stream;
  std::streambuf* saved;
};

}  // namespace chaffsift

#endif
