#include "mail/standardInput.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace chaffsift {

std::string standardInputKept;
bool standardInputKeeping = false;

namespace {

// Hands out the kept bytes past position, then reads standard input a line
// at a time (so that a reader at a terminal or a pipe waits for no more
// than it needs), keeping what it reads.
class replayBuffer : public std::streambuf {
 protected:
  int_type underflow() override {
    std::size_t n = 0;
    if (position < standardInputKept.size()) {
      n = std::min(sizeof chunk, standardInputKept.size() - position);
      std::memcpy(chunk, standardInputKept.data() + position, n);
    } else {
      std::streambuf* in = std::cin.rdbuf();
      while (n < sizeof chunk) {
        const int_type c = in->sbumpc();
        if (traits_type::eq_int_type(c, traits_type::eof())) {
          break;
        }
        chunk[n++] = traits_type::to_char_type(c);
        if (chunk[n - 1] == '\n') {
          break;
        }
      }
      if (standardInputKeeping) {
        standardInputKept.append(chunk, n);
      }
    }
    if (n == 0) {
      return traits_type::eof();
    }
    // Past the kept bytes position only counts them when they are kept.
    position +=
        standardInputKeeping || position < standardInputKept.size() ? n : 0;
    setg(chunk, chunk, chunk + n);
    return traits_type::to_int_type(chunk[0]);
  }

 private:
  std::size_t position = 0;
  char chunk[4096];
};

class replayStream : public std::istream {
 public:
  replayStream() : std::istream(&buffer) {}

 private:
  replayBuffer buffer;
};

}  // namespace

std::unique_ptr<std::istream> standardInputFromStart() {
  return std::make_unique<replayStream>();
}

}  // namespace chaffsift
