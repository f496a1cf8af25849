#include "classifier/learnedMethod.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "classifier/trainingJournal.h"
#include "support/journalSteps.h"

namespace chaffsift {

namespace {

// A model file on disk, trained on two messages; removed with the test.
class modelFile {
 public:
  modelFile()
      : name(testing::TempDir() + "learnedMethodTest" +
             std::to_string(getpid()) + ".model") {
    learnedMethod trained(nullptr);
    trained.learn(messageOf({"cash", "now", "prize"}), dictionaryWord::Junk);
    trained.learn(messageOf({"lunch", "now", "team"}), dictionaryWord::Mail);
    std::ofstream out(name, std::ios::binary);
    trained.write(out);
  }
  ~modelFile() { std::remove(name.c_str()); }
  const std::string name;
};

std::string journalOf(const fileBinding& store) {
  std::string journal = trainingJournal::header(store);
  trainingJournal::appendRecord(
      journal,
      {false, dictionaryWord::Junk, messageOf({"prize", "offer", "now"}), 1});
  return journal;
}

}  // namespace

// The summary of a journal stands for it only beside the very file the
// model was read from: one whose store at the name is another file (it was
// replaced since) is learned into what was read, as ever, and no summary
// is made of the two.
TEST(learnedMethod, aJournalIsSummarizedOnlyBesideTheFileRead) {
  const modelFile file;
  fileBinding read;
  ASSERT_TRUE(fileBinding::of(file.name, read));
  const tokenizedMessage probe = messageOf({"prize", "offer", "lunch"});

  learnedMethod learnedAgain(nullptr);
  learnedAgain.importFile(file.name);
  const sharedBytes journal = sharedBytes::of(journalOf(read));
  const std::string summary = learnedAgain.readJournal(journal, read, {});
  ASSERT_FALSE(summary.empty());

  learnedMethod fromSummary(nullptr);
  fromSummary.importFile(file.name);
  EXPECT_EQ(fromSummary.readJournal(journal, read, sharedBytes::of(summary)),
            "");
  EXPECT_EQ(fromSummary.junkProbability(probe),
            learnedAgain.junkProbability(probe));

  fileBinding replaced = read;
  replaced.size++;
  learnedMethod beside(nullptr);
  beside.importFile(file.name);
  EXPECT_EQ(
      beside.readJournal(sharedBytes::of(journalOf(replaced)), replaced, {}),
      "");
  EXPECT_EQ(beside.junkProbability(probe), learnedAgain.junkProbability(probe));
}

}  // namespace chaffsift
