// Test support for the journal and what reads it: a message of the given
// tokens, as training would hand it on, and a dictionary whose few words
// are counted past the least a word needs to be rated.
#ifndef CHAFFSIFT_TESTS_SUPPORT_JOURNALSTEPS_H
#define CHAFFSIFT_TESTS_SUPPORT_JOURNALSTEPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "classifier/tokenizedMessage.h"
#include "dictionary/dictionary.h"

namespace chaffsift {

inline tokenizedMessage messageOf(const std::vector<std::string>& tokens) {
  tokenizedMessage m(true);
  for (const std::string& t : tokens) {
    m.slot().set(t, 0, 0, -1);
    m.add();
  }
  return m;
}

// "cash" (junk 30), "lunch" (mail 20), "now" (10 each); 20 mail and 30
// junk messages.
inline void countSomeWords(dictionary& d) {
  const auto add = [&d](const char* text, std::uint32_t mail,
                        std::uint32_t junk) {
    dictionaryWord w;
    w.set(text, 0, 0, -1);
    d.add(w, dictionaryWord::Mail, mail);
    d.add(w, dictionaryWord::Junk, junk);
  };
  add("cash", 0, 30);
  add("lunch", 20, 0);
  add("now", 10, 10);
  d.messageCount[dictionaryWord::Mail] = 20;
  d.messageCount[dictionaryWord::Junk] = 30;
}

}  // namespace chaffsift

#endif
