#include "cli/progressLine.h"

#include <unistd.h>

#include <iostream>
#include <sstream>
#include <utility>

namespace chaffsift {

namespace {

// Often enough to look alive, rarely enough to cost nothing.
constexpr auto showEvery = std::chrono::milliseconds(250);

}  // namespace

progressLine::progressLine(std::string folderName, std::ostream& stream,
                           bool enabled)
    : folder(std::move(folderName)),
      os(stream),
      active(enabled),
      started(clock::now()),
      lastShown(started) {}

progressLine::progressLine(std::string folderName)
    : progressLine(std::move(folderName), std::cerr,
                   isatty(STDERR_FILENO) == 1) {}

progressLine::~progressLine() {
  finish();
}

bool progressLine::due() const {
  return active && clock::now() - lastShown >= showEvery;
}

void progressLine::update(unsigned messages, long long bytes) {
  if (!active) {
    return;
  }
  const clock::time_point now = clock::now();
  lastShown = now;
  const std::chrono::duration<double> elapsed = now - started;
  const std::string text = format(folder, messages, bytes, elapsed.count());
  os << '\r' << text;
  // A shorter line leaves the end of the longer one behind.
  if (text.size() < shownLength) {
    os << std::string(shownLength - text.size(), ' ');
  } else {
    shownLength = text.size();
  }
  os.flush();
}

void progressLine::finish() {
  if (active && shownLength > 0) {
    os << '\r' << std::string(shownLength, ' ') << '\r';
    os.flush();
  }
  shownLength = 0;
  active = false;
}

std::string progressLine::format(const std::string& folderName,
                                 unsigned messages, long long bytes,
                                 double seconds) {
  // Its own stream: the settings of std::cerr (a precision set by a
  // setting message) stay as they are.
  std::ostringstream line;
  line.setf(std::ios::fixed);
  line.precision(1);
  line << folderName << ": " << messages << " messages";
  if (bytes >= 0) {
    line << ", " << static_cast<double>(bytes) / 1e6 << " MB";
  }
  if (seconds > 0) {
    line.precision(0);
    line << ", " << messages / seconds << " messages/s";
  }
  return line.str();
}

}  // namespace chaffsift
