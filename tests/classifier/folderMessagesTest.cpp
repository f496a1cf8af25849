#include "classifier/folderMessages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "classifier/classifyMessage.h"
#include "classifier/learnedModel.h"
#include "mail/mailFolder.h"
#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

namespace {

class folderMessagesTest : public testing::Test {
 protected:
  void SetUp() override {
    isoToken.setISO_8859defaults(1, 64);
    asciiToken.setUS_ASCIIdefaults(5, 64);
  }

  std::string joined(const std::vector<std::string>& tokens) {
    std::string out;
    for (const std::string& t : tokens) {
      out += (out.empty() ? "" : " ") + t;
    }
    return out;
  }
};

}  // namespace

TEST_F(folderMessagesTest, cutsAtSeparatorsAndKnowsAMessageAgain) {
  const std::string folder = CHAFFSIFT_FIXTURES "/pipelineMail.mbox";
  folderMessages first(folder, dictionaryWord::Mail);
  std::vector<std::string> tokens;
  std::vector<std::uint64_t> identities;
  std::uint64_t identity;
  std::vector<std::string> firstTokens;
  while (first.next(tokens, identity)) {
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens[0], "from");  // each starts at its separator line
    if (identities.empty()) {
      firstTokens = tokens;
    }
    identities.push_back(identity);
  }
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_NE(identities[0], identities[1]);
  EXPECT_EQ(identities[0], folderMessages::identityOf(firstTokens));

  folderMessages again(folder, dictionaryWord::Junk);
  ASSERT_TRUE(again.next(tokens, identity));
  EXPECT_EQ(identity, identities[0]);
  EXPECT_EQ(joined(tokens), joined(firstTokens));
}

TEST_F(folderMessagesTest, identitySeparatesTokenBoundaries) {
  EXPECT_NE(folderMessages::identityOf({"ab", "c"}),
            folderMessages::identityOf({"a", "bc"}));
  EXPECT_EQ(joined(folderMessages::distinct({"b", "a", "b", "c", "a"})),
            "b a c");
}

// The report scores each message of a folder apart; it must give what
// --classify gives for the same message on its own.
TEST_F(folderMessagesTest, dictionaryScoreEqualsClassifyingTheMessage) {
  dictionary words;
  for (const auto& [text, p] :
       std::vector<std::pair<std::string, double>>{{"free", 0.99},
                                                   {"money", 0.95},
                                                   {"meeting", 0.02},
                                                   {"from", 0.4},
                                                   {"subject", 0.5}}) {
    words.include(dictionaryWord(text, 0, 0, p));
  }
  for (const char* name : {"junkMessage.eml", "mailMessage.eml"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(CHAFFSIFT_FIXTURES "/") + name;
    folderMessages messages(path, dictionaryWord::Mail);
    std::vector<std::string> tokens;
    std::uint64_t identity;
    ASSERT_TRUE(messages.next(tokens, identity));
    for (unsigned count : {1u, 3u, 15u}) {
      mailFolder folder(path, dictionaryWord::Mail);
      classifyMessage classifier(folder, words, count, 0.2);
      EXPECT_EQ(dictionaryJunkProbability(folderMessages::distinct(tokens),
                                          words, count, 0.2),
                classifier.classifyThis())
          << count;
    }
  }
}

TEST_F(folderMessagesTest, learnedScoreEqualsClassifyingTheMessage) {
  learnedModel model;
  model.train(1, true, learnedModel::hashesOf({"free", "money"}));
  model.train(2, false, learnedModel::hashesOf({"meeting", "agenda"}));
  model.settle();
  const std::string path = CHAFFSIFT_FIXTURES "/junkMessage.eml";
  folderMessages messages(path, dictionaryWord::Mail);
  std::vector<std::string> tokens;
  std::uint64_t identity;
  ASSERT_TRUE(messages.next(tokens, identity));
  mailFolder folder(path, dictionaryWord::Mail);
  const dictionary none;
  classifyMessage classifier(folder, none, 15, 0.2);
  classifier.useModel(&model);
  EXPECT_EQ(model.junkProbability(learnedModel::hashesOf(tokens)),
            classifier.classifyThis());
}

}  // namespace chaffsift
