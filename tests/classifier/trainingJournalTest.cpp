#include "classifier/trainingJournal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "classifier/dictionaryMethod.h"
#include "dictionary/dictionary.h"
#include "support/fileText.h"
#include "support/journalSteps.h"
#include "support/scratchFolder.h"

namespace chaffsift {

namespace {

constexpr auto Mail = dictionaryWord::Mail;
constexpr auto Junk = dictionaryWord::Junk;

const fileBinding store{10, 20, 30, 40};

// The steps of a few messages, as training would journal them.
std::vector<journalEntry> someSteps() {
  std::vector<journalEntry> steps;
  steps.push_back({false, Junk, messageOf({"cash", "now", "cash"}), 1});
  steps.push_back({false, Mail, messageOf({"lunch", "now"}), 1});
  steps.push_back({true, Junk, messageOf({"cash", "now", "cash"}), 1});
  steps.push_back({false, Mail, tokenizedMessage(true), 2});
  return steps;
}

std::string describe(const journalEntry& e) {
  std::string out = e.forgetting ? "forget " : "learn ";
  out += dictionaryWord::categoryName(e.label);
  out += " " + std::to_string(e.counted) + " " +
         std::to_string(e.message.identity()) + ":";
  for (std::size_t i = 0; i < e.message.size(); i++) {
    out += " " + e.message.token(i) + "*" +
           std::to_string(e.message.occurrences(i));
  }
  return out;
}

std::string describe(const std::vector<journalEntry>& entries) {
  std::string out;
  for (const journalEntry& e : entries) {
    out += describe(e) + "\n";
  }
  return out;
}

// Every word with its counts, and the message counts.
std::string counts(const dictionary& d) {
  std::string out = std::to_string(d.messageCount[Mail]) + "/" +
                    std::to_string(d.messageCount[Junk]);
  for (const dictionaryWord& w : d) {
    out += " " + w.text + ":" + std::to_string(w.occurrences[Mail]) + "," +
           std::to_string(w.occurrences[Junk]);
  }
  return out;
}

std::string journalOf(const std::vector<journalEntry>& steps,
                      std::vector<std::size_t>* ends = nullptr) {
  std::string bytes = trainingJournal::header(store);
  for (const journalEntry& e : steps) {
    trainingJournal::appendRecord(bytes, e);
    if (ends != nullptr) {
      ends->push_back(bytes.size());
    }
  }
  return bytes;
}

}  // namespace

TEST(trainingJournal, recordsReadBackAsTheyWereWritten) {
  const std::vector<journalEntry> steps = someSteps();
  const std::string bytes = journalOf(steps);
  const trainingJournal::contents read = trainingJournal::parse(bytes, store);
  ASSERT_TRUE(read.bound);
  EXPECT_EQ(describe(read.entries), describe(steps));
  EXPECT_EQ(read.validEnd, bytes.size());
  // The identity comes from the file, not from the tokens read back.
  EXPECT_EQ(read.entries[0].message.identity(), steps[0].message.identity());
}

TEST(trainingJournal, aTornLastRecordLeavesTheRecordsBeforeIt) {
  const std::vector<journalEntry> steps = someSteps();
  std::vector<std::size_t> ends;
  const std::string bytes = journalOf(steps, &ends);
  const std::vector<journalEntry> before(steps.begin(), steps.end() - 1);
  const std::size_t lastStart = ends[ends.size() - 2];
  for (std::size_t cut = lastStart; cut < bytes.size(); cut++) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const trainingJournal::contents read =
        trainingJournal::parse(std::string_view(bytes).substr(0, cut), store);
    EXPECT_EQ(describe(read.entries), describe(before));
    EXPECT_EQ(read.validEnd, lastStart);
  }
  // A flipped byte in the last record is damage the checksum finds.
  for (std::size_t at = lastStart; at < bytes.size(); at++) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 1);
    EXPECT_EQ(trainingJournal::parse(damaged, store).entries.size(),
              before.size())
        << "byte " << at << " flipped";
  }
}

TEST(trainingJournal, aJournalOfAnotherVersionOfTheStoreIsIgnored) {
  const std::string bytes = journalOf(someSteps());
  for (const fileBinding& other :
       {fileBinding{11, 20, 30, 40}, fileBinding{10, 21, 30, 40},
        fileBinding{10, 20, 31, 40}, fileBinding{10, 20, 30, 41}}) {
    const trainingJournal::contents read = trainingJournal::parse(bytes, other);
    EXPECT_FALSE(read.bound);
    EXPECT_TRUE(read.entries.empty());
  }
}

TEST(trainingJournal, replayingGivesWhatLearningDirectlyGives) {
  const std::vector<journalEntry> steps = someSteps();
  dictionary directWords, replayedWords;
  dictionaryMethod byHand(directWords), byJournal(replayedWords);
  byHand.learn(steps[0].message, Junk);
  byHand.countMessages(Junk, 1, false);
  byHand.learn(steps[1].message, Mail);
  byHand.countMessages(Mail, 1, false);
  byHand.forget(steps[2].message, Junk);
  byHand.countMessages(Junk, 1, true);
  byHand.countMessages(Mail, 2, false);

  trainingJournal::replay(
      trainingJournal::parse(journalOf(steps), store).entries, byJournal);
  EXPECT_EQ(counts(replayedWords), counts(directWords));
  EXPECT_EQ(counts(replayedWords), "3/0 lunch:1,0 now:1,0");

  trainingRecord record;
  trainingJournal::replay(steps, record);
  EXPECT_EQ(record.times(steps[0].message.identity(), Junk), 0u);
  EXPECT_EQ(record.times(steps[1].message.identity(), Mail), 1u);
  EXPECT_EQ(record.times(tokenizedMessage(true).identity(), Mail), 2u)
      << "messages without tokens, known together";
}

class trainingJournalFileTest : public scratchFolder {};

// A journal file only grows in place, so that a reader may map it: a torn
// tail is left out by writing the journal again, whole records kept.
TEST_F(trainingJournalFileTest, appendingLeavesATornTailOut) {
  const std::string name = (folder / "d.journal").string();
  const std::vector<journalEntry> steps = someSteps();
  std::vector<std::size_t> ends;
  const std::string bytes = journalOf(steps, &ends);
  const auto inode = [&name] {
    struct stat info {};
    stat(name.c_str(), &info);
    return info.st_ino;
  };
  const auto appendFirst = [&] {
    const trainingJournal::contents read =
        trainingJournal::parse(trainingJournal::readFile(name), store);
    std::string more;
    trainingJournal::appendRecord(more, steps[0]);
    ASSERT_TRUE(trainingJournal::append(name, store, read, more, 0600));
  };
  {
    std::ofstream out(name, std::ios::binary);
    out << bytes.substr(0, bytes.size() - 5);  // the last record torn
  }
  const auto torn = inode();
  // Kept open, the torn file's inode is not reused by the new one.
  std::ifstream held(name, std::ios::binary);
  appendFirst();
  const auto rewritten = inode();
  EXPECT_NE(rewritten, torn);
  appendFirst();
  EXPECT_EQ(inode(), rewritten);
  const trainingJournal::contents after =
      trainingJournal::parse(trainingJournal::readFile(name), store);
  const std::vector<journalEntry> want = {steps[0], steps[1], steps[2],
                                          steps[0], steps[0]};
  EXPECT_EQ(describe(after.entries), describe(want));
  EXPECT_EQ(after.validEnd, std::filesystem::file_size(name));
}

TEST_F(trainingJournalFileTest, aLinkOrPipeInItsPlaceIsReplacedNotFollowed) {
  const std::string target = (folder / "target").string();
  {
    std::ofstream out(target);
    out << "precious";
  }
  const std::string records =
      journalOf(someSteps()).substr(trainingJournal::headerSize);
  const std::string link = (folder / "l.journal").string();
  std::filesystem::create_symlink(target, link);
  const std::string pipe = (folder / "p.journal").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The store's bits, less a umask that takes none of them.
  const mode_t umaskBefore = umask(022);
  for (const std::string& name : {link, pipe}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(trainingJournal::readFile(name), "");
    // Even a caller that took it for a journal of the store.
    trainingJournal::contents claimed;
    claimed.bound = true;
    claimed.validEnd = trainingJournal::headerSize;
    ASSERT_TRUE(trainingJournal::append(name, store, claimed, records, 0640));
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(name)));
    EXPECT_EQ(trainingJournal::parse(trainingJournal::readFile(name), store)
                  .entries.size(),
              4u);
    EXPECT_EQ(std::filesystem::status(name).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read |
                  std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
  }
  umask(umaskBefore);
  EXPECT_EQ(fileText(target), "precious");
}

// A dictionary read with its journal rates one message from the journal
// directly, without replaying it: every rating must be the one the
// replayed dictionary gives. The steps reach the edges of replaying: a
// word counted down to nothing within a run of forgetting (gone at its
// end) and learned again after, a word forgotten that was never there,
// messages without tokens, a message count that stops at 0.
TEST(trainingJournal, aDeferredJournalRatesAMessageAsTheReplayedOneDoes) {
  const auto times = [](const char* text, int n) {
    return std::vector<std::string>(static_cast<std::size_t>(n), text);
  };
  const auto joined = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) {
      all.insert(all.end(), p.begin(), p.end());
    }
    return all;
  };
  std::vector<journalEntry> steps;
  steps.push_back(
      {false, Junk, messageOf(joined({times("prize", 6), {"cash"}})), 1});
  steps.push_back({false, Junk, messageOf(times("prize", 6)), 1});
  steps.push_back({true, Junk,
                   messageOf(joined({times("prize", 6), times("cash", 2),
                                     times("now", 10)})),
                   1});
  steps.push_back({true, Junk, messageOf(times("prize", 6)), 1});
  steps.push_back(
      {false, Mail, messageOf(joined({times("prize", 6), {"lunch"}})), 1});
  steps.push_back({true, Mail, messageOf({"ghost"}), 9});
  steps.push_back({false, Mail, tokenizedMessage(true), 3});
  steps.push_back({true, Junk, tokenizedMessage(true), 2});
  std::string journal = trainingJournal::header(store);
  for (const journalEntry& e : steps) {
    trainingJournal::appendRecord(journal, e);
  }
  const sharedBytes bytes = sharedBytes::of(journal);
  for (const std::vector<std::string>& tokens :
       {std::vector<std::string>{"prize", "cash", "now", "lunch", "ghost",
                                 "novel"},
        {"cash"},
        {"prize"},
        {}}) {
    const tokenizedMessage m = messageOf(tokens);
    dictionary deferredWords;
    countSomeWords(deferredWords);
    dictionaryMethod deferred(deferredWords);
    deferred.deferJournal(bytes, store);
    dictionary replayedWords;
    countSomeWords(replayedWords);
    dictionaryMethod replayed(replayedWords);
    replayed.deferJournal(bytes, store);
    replayed.applyJournal();
    std::vector<std::string> deferredLines;
    std::vector<std::string> replayedLines;
    EXPECT_EQ(deferred.explain(m, nullptr, &deferredLines),
              replayed.explain(m, nullptr, &replayedLines));
    EXPECT_EQ(deferredLines, replayedLines);
    // Nothing was replayed into the dictionary read.
    EXPECT_EQ(deferredWords.find("prize"), nullptr);
  }
  // The journal counts: without it "prize" is a word never seen.
  dictionary plainWords;
  countSomeWords(plainWords);
  dictionaryMethod plain(plainWords);
  dictionary deferredWords;
  countSomeWords(deferredWords);
  dictionaryMethod deferred(deferredWords);
  deferred.deferJournal(bytes, store);
  EXPECT_NE(deferred.junkProbability(messageOf({"prize", "lunch"})),
            plain.junkProbability(messageOf({"prize", "lunch"})));
}

}  // namespace chaffsift
