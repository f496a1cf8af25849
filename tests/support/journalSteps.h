// Test support for the journal and what reads it: a message of the given
// tokens, as training would hand it on, a dictionary whose few words are
// counted past the least a word needs to be rated, and the checks that a
// journal's summary is read only where it fits.
#ifndef CHAFFSIFT_TESTS_SUPPORT_JOURNALSTEPS_H
#define CHAFFSIFT_TESTS_SUPPORT_JOURNALSTEPS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classifier/tokenizedMessage.h"
#include "dictionary/dictionary.h"
#include "platform/fileBinding.h"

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

// A journal and the summary kept beside it.
struct journalAndSummary {
  std::string journal;
  std::string summary;
};

// A summary (of the kind given) that does not fit the journal is refused:
// beside another journal of the same length, for another store, beside
// the journal cut before the end of what it covers, with any byte flipped
// or cut short anywhere.
template <typename summaryKind>
void expectRefusedUnlessItFits(const journalAndSummary& w,
                               const std::string& otherJournal,
                               const fileBinding& store) {
  ASSERT_EQ(otherJournal.size(), w.journal.size());
  summaryKind s;
  EXPECT_FALSE(s.attach(w.summary, store, otherJournal));
  fileBinding otherStore = store;
  otherStore.modifiedNanoseconds++;
  EXPECT_FALSE(s.attach(w.summary, otherStore, w.journal));
  EXPECT_FALSE(s.attach(w.summary, store, w.journal.substr(0, 200)));
  for (std::size_t at = 0; at < w.summary.size(); at++) {
    std::string flipped = w.summary;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
    EXPECT_FALSE(s.attach(flipped, store, w.journal)) << "byte " << at;
    EXPECT_FALSE(s.attach(w.summary.substr(0, at), store, w.journal));
  }
}

}  // namespace chaffsift

#endif
