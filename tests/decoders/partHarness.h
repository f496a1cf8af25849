// Test harness for body decoders: a reader on a string stream that holds one
// part, the diagnostics it reports, and helpers that drain a decoder into
// text that shows where a result goes wrong.
#ifndef CHAFFSIFT_TESTS_DECODERS_PARTHARNESS_H
#define CHAFFSIFT_TESTS_DECODERS_PARTHARNESS_H

#include <bitset>
#include <iostream>
#include <list>
#include <sstream>
#include <string>

#include "decoders/MIMEdecoder.h"
#include "mail/mailFolder.h"
#include "settings/settings.h"
#include "support/cerrCapture.h"

namespace chaffsift {

inline std::bitset<256> withLetter(char letter) {
  std::bitset<256> letters = annotations;
  letters.set(static_cast<unsigned char>(letter));
  return letters;
}

// One part on a stream, read by a decoder attached as the reader would.
// Diagnostics are queued (annotation letter p, or the one given).
class partHarness {
 public:
  explicit partHarness(const std::string& text, char letter = 'p')
      : in(text),
        mf(&in, dictionaryWord::Mail),
        letters(annotations, withLetter(letter)) {
    clearDiagnostics();
  }
  ~partHarness() { clearDiagnostics(); }

  void attach(MIMEdecoder& d, const std::string& sentinel = "") {
    d.set(&in, &mf, sentinel, &transcript);
  }

  // The queued diagnostics, one per line, and the queue emptied.
  static std::string diagnostics() {
    std::string out;
    while (!parserDiagnostics.empty()) {
      out += parserDiagnostics.front() + "\n";
      parserDiagnostics.pop();
    }
    return out;
  }

  // The transcript lines, each in brackets.
  std::string recorded() const {
    std::string out;
    for (const std::string& line : transcript) {
      out += "[" + line + "]";
    }
    return out;
  }

  // The next raw line the reader would see after the part.
  std::string restOfStream() {
    std::string line;
    std::getline(in, line);
    return line;
  }

  std::istringstream in;
  mailFolder mf;
  std::list<std::string> transcript;

 private:
  static void clearDiagnostics() {
    while (!parserDiagnostics.empty()) {
      parserDiagnostics.pop();
    }
  }

  settingGuard<std::bitset<256>> letters;
};

// Every decoded line, each in brackets: "[a][][b]". A sound decoder ends
// every part; the bound only keeps a broken one from hanging the test.
inline std::string decodedLines(MIMEdecoder& d, unsigned bound = 1000) {
  std::string out;
  std::string line;
  for (unsigned i = 0; i < bound; i++) {
    if (!d.getDecodedLine(line)) {
      return out;
    }
    out += "[" + line + "]";
  }
  return out + "no end";
}

// Every decoded byte.
inline std::string decodedBytes(MIMEdecoder& d) {
  std::ostringstream out;
  d.saveDecodedStream(out);
  return out.str();
}

}  // namespace chaffsift

#endif
