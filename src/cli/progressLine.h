// The progress line of training: on a terminal, one line on standard error
// with the folder, the messages and megabytes read and the messages per
// second, rewritten in place and erased at the end. Where standard error is
// not a terminal it writes nothing at all, so scripts see no change.
#ifndef CHAFFSIFT_CLI_PROGRESSLINE_H
#define CHAFFSIFT_CLI_PROGRESSLINE_H

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace chaffsift {

class progressLine {
 public:
  // Shown on os when enabled; by default enabled when standard error is a
  // terminal.
  progressLine(std::string folderName, std::ostream& stream, bool enabled);
  explicit progressLine(std::string folderName);
  ~progressLine();
  progressLine(const progressLine&) = delete;
  progressLine& operator=(const progressLine&) = delete;

  // True when the line is shown and due to be rewritten: a few times a
  // second, so that finding the numbers costs nothing the rest of the time.
  bool due() const;
  // Rewrites the line. bytes is negative when the input cannot tell its
  // position (a pipe).
  void update(unsigned messages, long long bytes);
  // Erases the line; also done by the destructor.
  void finish();

  // The text of the line, without the carriage return.
  static std::string format(const std::string& folderName, unsigned messages,
                            long long bytes, double seconds);

 private:
  using clock = std::chrono::steady_clock;
  std::string folder;
  std::ostream& os;
  bool active;
  clock::time_point started;
  clock::time_point lastShown;
  std::size_t shownLength = 0;
};

}  // namespace chaffsift

#endif
