#include "mail/streamMessageSource.h"

#include <iostream>
#include <utility>

namespace chaffsift {

streamMessageSource::streamMessageSource(std::ifstream&& opened)
    : file(std::move(opened)), input(&file) {}

streamMessageSource::streamMessageSource(
    std::unique_ptr<std::istream> standardInput)
    : owned(std::move(standardInput)), input(owned.get()) {}

void streamMessageSource::unreadLine(std::string line) {
  unread = std::move(line);
  haveUnread = true;
}

bool streamMessageSource::readLine(std::string& line) {
  if (haveUnread) {
    line.swap(unread);
    unread.clear();
    haveUnread = false;
    return true;
  }
  return static_cast<bool>(std::getline(*input, line));
}

long long streamMessageSource::bytesRead() {
  if (input == &std::cin || owned) {
    return -1;
  }
  return static_cast<long long>(input->tellg());
}

bool mboxMessageSource::nextRawLine(std::string& line, bool& startsMessage) {
  if (!readLine(line)) {
    return false;
  }
  startsMessage = line.starts_with("From ");
  return true;
}

bool singleMessageSource::nextRawLine(std::string& line, bool& startsMessage) {
  // Nothing is read before the message has begun.
  if (!started || !readLine(line)) {
    return false;
  }
  startsMessage = false;
  return true;
}

bool singleMessageSource::startNextMessage() {
  if (started) {
    return false;
  }
  started = true;
  return true;
}

}  // namespace chaffsift
