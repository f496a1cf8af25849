#include "classifier/onlineReplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classifier/classifyMessages.h"
#include "classifier/dictionaryMethod.h"
#include "classifier/learnedMethod.h"
#include "classifier/training.h"
#include "dictionary/dictionary.h"
#include "support/scratchFolder.h"
#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

namespace {

TEST(onlineReplay, parseIndexLineTakesALabelAndOneName) {
  struct row {
    const char* line;
    bool good;
    const char* want;  // category and name, when good
    const char* why;
  };
  const row rows[] = {
      {"spam ../data/inmail.1", true, "junk ../data/inmail.1", "TREC line"},
      {"ham m", true, "mail m", "shortest"},
      {"ham \t  m", true, "mail m", "blanks and tabs between"},
      {"", false, "", "empty line"},
      {"spam", false, "", "no name"},
      {"spam ", false, "", "blank, then no name"},
      {"Spam m", false, "", "labels are lower case"},
      {"junk m", false, "", "the TREC labels only"},
      {"spamm", false, "", "no blank after the label"},
      {" spam m", false, "", "blank before the label"},
      {"spam m ", false, "", "blank after the name"},
      {"spam m user genre", false, "", "more fields"},
      {"spam m\r", true, "junk m\r", "a carriage return is part of the name"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    indexEntry entry{dictionaryWord::Mail, ""};
    ASSERT_EQ(parseIndexLine(r.line, entry), r.good);
    if (r.good) {
      EXPECT_EQ(std::string(dictionaryWord::categoryName(entry.category)) +
                    " " + entry.name,
                r.want);
    }
  }
}

TEST(onlineReplay, readIndexNamesTheFirstMalformedLine) {
  std::vector<indexEntry> entries;
  std::istringstream good("spam a\nham b\nspam c");
  EXPECT_EQ(readIndex(good, entries), 0u);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].name, "c");  // the last line needs no line end

  entries.clear();
  std::istringstream bad("spam a\nham b\n\nspam c\nnonsense\n");
  EXPECT_EQ(readIndex(bad, entries), 3u);

  entries.clear();
  std::istringstream empty("");
  EXPECT_EQ(readIndex(empty, entries), 0u);
  EXPECT_TRUE(entries.empty());
}

TEST(onlineReplay, indexedFileNameIsRelativeToTheIndexFolder) {
  struct row {
    const char* index;
    const char* entry;
    const char* want;
  };
  const row rows[] = {
      {"corpus/full/index", "../data/inmail.1", "corpus/full/../data/inmail.1"},
      {"index", "data/1", "data/1"},
      {"/trec/index", "1", "/trec/1"},
      {"corpus/index", "/abs/1", "/abs/1"},
      {"-", "data/1", "data/1"},
      {"corpus/index", "-", "corpus/-"},
      {"index", "-", "./-"},
      {"-", "-", "./-"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.index) + " " + r.entry);
    EXPECT_EQ(indexedFileName(r.index, r.entry), r.want);
  }
}

TEST(onlineReplay, resultLineIsTheTRECFormat) {
  const indexEntry junk{dictionaryWord::Junk, "../data/inmail.7"};
  const indexEntry mail{dictionaryWord::Mail, "m"};
  EXPECT_EQ(resultLine(junk, 0.9, 0.9),
            "file=../data/inmail.7 judge=spam class=spam score=0.9\n");
  // The next double below 0.9 needs 16 digits to tell it apart.
  EXPECT_EQ(resultLine(junk, std::nextafter(0.9, 0.0), 0.9),
            "file=../data/inmail.7 judge=spam class=ham "
            "score=0.8999999999999999\n");
  EXPECT_EQ(resultLine(mail, 1e-7, 0.9),
            "file=m judge=ham class=ham score=1e-07\n");
  EXPECT_EQ(resultLine(mail, 0, 0.9), "file=m judge=ham class=ham score=0\n");
}

// Messages that share some words, so that each training changes the
// scores of later ones.
class onlineReplayRun : public scratchFolder {
 protected:
  void SetUp() override {
    scratchFolder::SetUp();
    isoToken.setISO_8859defaults(1, 64);
    asciiToken.setUS_ASCIIdefaults(5, 64);
    const char* junkWords[] = {"cheap offer money now", "money offer click",
                               "click cheap pills", "offer now free money"};
    const char* mailWords[] = {"meeting agenda lunch", "lunch project notes",
                               "project offer review", "agenda notes money"};
    for (int i = 0; i < 4; i++) {
      add(dictionaryWord::Junk, "junk" + std::to_string(i),
          std::string("Subject: ") + junkWords[i] + "\n\n" + junkWords[i] +
              " " + junkWords[(i + 1) % 4] + "\n");
      add(dictionaryWord::Mail, "mail" + std::to_string(i),
          std::string("Subject: ") + mailWords[i] + "\n\n" + mailWords[i] +
              "\n");
    }
    // A file without a token, and a mailbox of two messages, which
    // --classify reads as one.
    add(dictionaryWord::Mail, "empty", "");
    add(dictionaryWord::Junk, "twoMessages",
        "From a@b Mon Jan  1 00:00:00 2024\nSubject: free pills\n\noffer\n"
        "From a@b Mon Jan  1 00:00:01 2024\nSubject: cheap\n\nmoney now\n");
    add(dictionaryWord::Mail, "late", "Subject: lunch offer\n\nnotes\n");
  }

  void add(dictionaryWord::mailCategory category, const std::string& name,
           const std::string& text) {
    std::ofstream((folder / name).string(), std::ios::binary) << text;
    entries.push_back({category, name});
  }

  // What the options give one by one: --classify, then --junk or --mail.
  std::string stepByStep(scoringMethod& method) {
    dictionary unused;
    std::string lines;
    for (const indexEntry& e : entries) {
      const std::string name = (folder / e.name).string();
      method.settleForOneMessage();
      lines += resultLine(e, classifyMessages(name.c_str(), method), 0.9);
      addFolder(name, e.category, method, unused);
      method.settle();
    }
    return lines;
  }

  std::string replayed(scoringMethod& method, accuracyReport& report) {
    std::ostringstream lines;
    replayIndex(entries, (folder / "index").string(), method, report, &lines,
                0.9);
    method.settle();
    return lines.str();
  }

  std::vector<indexEntry> entries;
};

// Every word with its counts and probability, and the message counts.
std::string wordsOf(const dictionary& d) {
  std::ostringstream out;
  d.exportCSV(out);
  return out.str();
}

TEST_F(onlineReplayRun, dictionaryMethodScoresAndTrainsAsTheOptionsWould) {
  dictionary oneByOne;
  dictionary replay;
  dictionaryMethod slow(oneByOne);
  dictionaryMethod fast(replay);
  accuracyReport report;
  const std::string want = stepByStep(slow);
  EXPECT_EQ(replayed(fast, report), want);
  EXPECT_EQ(wordsOf(replay), wordsOf(oneByOne));
  // The empty file and the mailbox of two count as --mail and --junk
  // count them.
  EXPECT_EQ(replay.messageCount[dictionaryWord::Mail], 5u);
  EXPECT_EQ(replay.messageCount[dictionaryWord::Junk], 6u);
  EXPECT_EQ(report.mailCount(), 6u);
  EXPECT_EQ(report.junkCount(), 5u);
}

TEST_F(onlineReplayRun, learnedMethodScoresAndTrainsAsTheOptionsWould) {
  learnedMethod slow(nullptr);
  learnedMethod fast(nullptr);
  accuracyReport report;
  const std::string want = stepByStep(slow);
  EXPECT_EQ(replayed(fast, report), want);
  std::ostringstream slowModel;
  std::ostringstream fastModel;
  slow.write(slowModel);
  fast.write(fastModel);
  EXPECT_EQ(fastModel.str(), slowModel.str());
}

// A dictionary read from a file scores the first message with the
// probabilities the file brought, as --classify does, though its counts
// would give others.
TEST_F(onlineReplayRun, firstMessageScoresWithTheProbabilitiesAsTheyStand) {
  const auto asRead = [](dictionary& words) {
    // The counts would make lunch 0.99.
    words.include(dictionaryWord("lunch", 0, 20, 0.7));
    words.messageCount[dictionaryWord::Junk] = 20;
  };
  const std::string name = (folder / "mail0").string();
  dictionary classifying;
  asRead(classifying);
  dictionaryMethod classifyingMethod(classifying);
  classifyingMethod.settleForOneMessage();
  const double classified = classifyMessages(name.c_str(), classifyingMethod);
  dictionary settled;
  asRead(settled);
  dictionaryMethod settledMethod(settled);
  settledMethod.settle();
  ASSERT_NE(classifyMessages(name.c_str(), settledMethod), classified);

  dictionary replay;
  asRead(replay);
  dictionaryMethod method(replay);
  accuracyReport report;
  entries = {{dictionaryWord::Mail, "mail0"}};
  EXPECT_EQ(replayed(method, report), resultLine(entries[0], classified, 0.9));
}

}  // namespace

}  // namespace chaffsift
