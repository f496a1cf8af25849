#include "classifier/journalSummary.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "classifier/dictionaryMethod.h"
#include "classifier/trainingJournal.h"
#include "dictionary/dictionary.h"
#include "support/journalSteps.h"

namespace chaffsift {

namespace {

constexpr auto Mail = dictionaryWord::Mail;
constexpr auto Junk = dictionaryWord::Junk;

const fileBinding store{10, 20, 30, 40};

std::vector<std::string> times(const char* text, int n) {
  return std::vector<std::string>(static_cast<std::size_t>(n), text);
}

// Learnings first, a token named again in one message, one without
// tokens counting three; then a forgetting that takes a word to nothing,
// and learnings after it, which no summary covers.
std::vector<journalEntry> someSteps() {
  std::vector<journalEntry> steps;
  steps.push_back({false, Junk, messageOf({"prize", "prize", "cash"}), 1});
  steps.push_back({false, Mail, messageOf({"lunch", "prize", "now"}), 1});
  steps.push_back({false, Junk, tokenizedMessage(true), 3});
  for (int i = 0; i < 5; i++) {
    steps.push_back({false, Junk, messageOf(times("prize", 1 + i)), 1});
  }
  steps.push_back({true, Mail, messageOf({"lunch", "prize", "now"}), 1});
  steps.push_back({false, Mail, messageOf({"prize", "novel"}), 1});
  return steps;
}

// The journal of the steps with the summary its writer keeps, appended
// and summarized one step at a time.
journalAndSummary writeSteps(const std::vector<journalEntry>& steps) {
  journalAndSummary out{trainingJournal::header(store), {}};
  for (const journalEntry& e : steps) {
    trainingJournal::appendRecord(out.journal, e);
    journalSummary current;
    current.attach(out.summary, store, out.journal);
    const std::string next = current.extended(out.journal, store);
    if (!next.empty()) {
      out.summary = next;
    }
  }
  return out;
}

// Every rating line of the message, with the journal deferred beside the
// summary given.
std::pair<double, std::vector<std::string>> ratings(const std::string& journal,
                                                    const std::string* summary,
                                                    const tokenizedMessage& m,
                                                    bool replayFirst = false) {
  dictionary words;
  countSomeWords(words);
  dictionaryMethod method(words);
  method.deferJournal(sharedBytes::of(journal), store,
                      summary ? sharedBytes::of(*summary) : sharedBytes());
  if (replayFirst) {
    method.applyJournal();
  }
  std::vector<std::string> lines;
  const double p = method.explain(m, nullptr, &lines);
  return {p, lines};
}

const std::vector<std::vector<std::string>> probes = {
    {"prize", "cash", "now", "lunch", "novel", "ghost"}, {"prize"}, {}};

}  // namespace

// Written one step at a time, the summary covers the learnings up to the
// first forgetting, and is what one made at once of the same journal is.
// With it, a message is rated as the journal replayed whole rates it, at
// every length of the journal.
TEST(journalSummary, standsForTheLearningsItCovers) {
  const std::vector<journalEntry> steps = someSteps();
  for (std::size_t n = 1; n <= steps.size(); n++) {
    const std::vector<journalEntry> first(steps.begin(),
                                          steps.begin() + static_cast<long>(n));
    const journalAndSummary w = writeSteps(first);
    ASSERT_FALSE(w.summary.empty());
    const std::string atOnce = journalSummary().extended(w.journal, store);
    EXPECT_EQ(atOnce, w.summary) << n << " steps";
    journalSummary s;
    ASSERT_TRUE(s.attach(w.summary, store, w.journal));
    EXPECT_EQ(s.steps(), std::min<std::size_t>(n, 8));
    for (const auto& tokens : probes) {
      const tokenizedMessage m = messageOf(tokens);
      EXPECT_EQ(ratings(w.journal, &w.summary, m),
                ratings(w.journal, nullptr, m, true))
          << n << " steps";
    }
  }
  const journalAndSummary all = writeSteps(steps);
  journalSummary s;
  ASSERT_TRUE(s.attach(all.summary, store, all.journal));
  std::uint32_t mail = 0;
  std::uint32_t junk = 0;
  ASSERT_TRUE(s.find("prize", mail, junk));
  EXPECT_EQ(mail, 1u);
  EXPECT_EQ(junk, 2u + 1 + 2 + 3 + 4 + 5);
  EXPECT_FALSE(s.find("novel", mail, junk));
  EXPECT_EQ(s.messages(Junk), 1u + 3 + 5);
  EXPECT_EQ(s.messages(Mail), 1u);
}

// A summary that does not fit its journal is left unread: the journal is
// read whole, and rates as without one.
TEST(journalSummary, oneThatDoesNotFitIsLeftUnread) {
  const journalAndSummary w = writeSteps(someSteps());
  // Another journal of the same length, whose first record differs.
  std::vector<journalEntry> other = someSteps();
  other[0].label = Mail;
  const journalAndSummary o = writeSteps(other);
  expectRefusedUnlessItFits<journalSummary>(w, o.journal, store);
  const tokenizedMessage m = messageOf(probes[0]);
  EXPECT_EQ(ratings(o.journal, &w.summary, m),
            ratings(o.journal, nullptr, m, true));
}

}  // namespace chaffsift
