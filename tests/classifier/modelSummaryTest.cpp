#include "classifier/modelSummary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "classifier/learnedMethod.h"
#include "classifier/trainingJournal.h"
#include "support/journalSteps.h"

namespace chaffsift {

namespace {

constexpr auto Mail = dictionaryWord::Mail;
constexpr auto Junk = dictionaryWord::Junk;

const fileBinding store{10, 20, 30, 40};

// Message i: junk about money when i is a multiple of 3, else mail about
// meetings, with words it shares with others and one of its own.
bool junkAt(int i) {
  return i % 3 == 0;
}
tokenizedMessage messageAt(int i) {
  return messageOf({junkAt(i) ? "money" : "meeting",
                    "w" + std::to_string(i % 37), "x" + std::to_string(i % 11),
                    "own" + std::to_string(i), "the"});
}
journalEntry learning(int i, bool junk) {
  return {false, junk ? Junk : Mail, messageAt(i), 1};
}
journalEntry learning(int i) {
  return learning(i, junkAt(i));
}

// A model file of 300 messages: its window holds the last ones, its rings
// all of them.
const std::string& modelFile() {
  static const std::string bytes = [] {
    learnedModel m;
    for (int i = 0; i < 300; i++) {
      m.train(learnedMethod::modelMessage(messageAt(i), true), junkAt(i));
    }
    std::ostringstream os;
    m.write(os);
    return os.str();
  }();
  return bytes;
}

// The model file with the steps learned again, as a reader without a
// summary learns its journal.
void replay(learnedModel& m, const std::vector<journalEntry>& steps) {
  ASSERT_EQ(m.attach(modelFile().data(), modelFile().size()),
            learnedModel::Attached);
  ASSERT_TRUE(m.loadState());
  for (const journalEntry& e : steps) {
    if (e.message.empty()) {
      continue;
    }
    const auto message = learnedMethod::modelMessage(e.message, true);
    if (e.forgetting) {
      m.forget(message, e.label == Junk);
    } else {
      m.train(message, e.label == Junk);
    }
  }
}

const std::vector<std::vector<std::string>> probes = {
    {"money", "w1", "x2", "own3", "the"},
    {"meeting", "w5", "own1001", "unseen"},
    {}};

// The probes' scores, to every bit, and the messages learned.
std::vector<double> scoresOf(const learnedModel& m) {
  std::vector<double> scores;
  for (const auto& tokens : probes) {
    scores.push_back(
        m.score(learnedMethod::modelMessage(messageOf(tokens), false)));
  }
  scores.push_back(static_cast<double>(m.learnedCount()));
  return scores;
}

// Steps of every kind: new messages of both kinds, one without tokens, a
// message the file learned past its window learned again, a message of
// its window under the other label, an undoing, a correction of a kept
// message.
std::vector<journalEntry> someSteps() {
  std::vector<journalEntry> steps;
  for (int i = 1000; i < 1004; i++) {
    steps.push_back(learning(i));
  }
  steps.push_back({false, Junk, tokenizedMessage(true), 3});
  steps.push_back(learning(0));
  steps.push_back(learning(299, !junkAt(299)));
  steps.push_back({true, Mail, messageAt(1001), 1});
  steps.push_back(learning(1, true));
  steps.push_back(learning(1004));
  return steps;
}

// The summary of the model after the steps, as the reader that learned
// them writes it, and the journal it covers.
journalAndSummary summaryAfter(const std::vector<journalEntry>& steps) {
  journalAndSummary w{trainingJournal::header(store), {}};
  for (const journalEntry& e : steps) {
    trainingJournal::appendRecord(w.journal, e);
  }
  learnedModel m;
  replay(m, steps);
  learnedModel::standing now;
  std::string slots;
  EXPECT_TRUE(m.standingNow(now, slots));
  w.summary = modelSummary::of(now, store, w.journal);
  return w;
}

}  // namespace

// Scoring from the file's table and the summary is scoring with the model
// that learned the journal again, to every bit, at every length of a
// journal of steps of every kind.
TEST(modelSummary, scoresAsTheJournalLearnedAgain) {
  const std::vector<journalEntry> steps = someSteps();
  for (std::size_t n = 0; n <= steps.size(); n++) {
    const std::vector<journalEntry> first(steps.begin(),
                                          steps.begin() + static_cast<long>(n));
    const journalAndSummary w = summaryAfter(first);
    modelSummary s;
    ASSERT_TRUE(s.attach(w.summary, store, w.journal)) << n << " steps";
    EXPECT_EQ(s.coveredEnd(), w.journal.size());
    learnedModel fromSummary;
    ASSERT_EQ(fromSummary.attach(modelFile().data(), modelFile().size()),
              learnedModel::Attached);
    ASSERT_TRUE(fromSummary.standOn(s.standing()));
    learnedModel learnedAgain;
    replay(learnedAgain, first);
    EXPECT_EQ(scoresOf(fromSummary), scoresOf(learnedAgain)) << n << " steps";
  }
  // Nothing to compare a model with that was attached to no file.
  learnedModel fresh;
  learnedModel::standing none;
  std::string slots;
  EXPECT_FALSE(fresh.standingNow(none, slots));
  EXPECT_FALSE(fresh.standOn(none));
}

// A summary that does not fit is left unread.
TEST(modelSummary, oneThatDoesNotFitIsLeftUnread) {
  std::vector<journalEntry> other = someSteps();
  other[0].label = Junk;  // message 1000 is mail
  expectRefusedUnlessItFits<modelSummary>(summaryAfter(someSteps()),
                                          summaryAfter(other).journal, store);
}

}  // namespace chaffsift
