#include "classifier/folderMessages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "classifier/classifyMessage.h"
#include "classifier/dictionaryMethod.h"
#include "classifier/learnedMethod.h"
#include "mail/mailFolder.h"
#include "settings/settings.h"
#include "support/tokenDefinitions.h"
#include "tokenizer/tokenParser.h"

namespace chaffsift {

namespace {

class folderMessagesTest : public tokenDefinitions {
 protected:
  // The distinct tokens with their counts: "text*n" for n above 1.
  static std::string joined(const tokenizedMessage& message) {
    std::string out;
    for (std::size_t i = 0; i < message.size(); i++) {
      out += (out.empty() ? "" : " ") + message.token(i);
      if (message.occurrences(i) > 1) {
        out += "*" + std::to_string(message.occurrences(i));
      }
    }
    return out;
  }

  // The text read from a stream as one message.
  static std::string readAll(const std::string& text,
                             tokenizedMessage& message) {
    std::istringstream in(text);
    mailFolder folder(&in, dictionaryWord::Mail);
    tokenParser parser(&folder, &isoToken, &asciiToken);
    message.clear();
    message.readAll(parser);
    return joined(message);
  }
};

}  // namespace

TEST_F(folderMessagesTest, cutsAtSeparatorsAndKnowsAMessageAgain) {
  const std::string folder = CHAFFSIFT_FIXTURES "/pipelineMail.mbox";
  folderMessages first(folder, dictionaryWord::Mail);
  tokenizedMessage message(true);
  std::vector<std::uint64_t> identities;
  std::string firstTokens;
  while (first.next(message)) {
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.token(0), "from");  // each starts at its separator line
    if (identities.empty()) {
      firstTokens = joined(message);
    }
    identities.push_back(message.identity());
  }
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_NE(identities[0], identities[1]);

  folderMessages again(folder, dictionaryWord::Junk);
  tokenizedMessage other(true);
  ASSERT_TRUE(again.next(other));
  EXPECT_EQ(other.identity(), identities[0]);
  EXPECT_EQ(joined(other), firstTokens);
}

// Each token once, in the order first met, with its count; the identity
// covers every token in order, and where one token ends and the next
// begins.
TEST_F(folderMessagesTest, distinctTokensCountedAndIdentitySeesBoundaries) {
  tokenizedMessage message(true);
  EXPECT_EQ(readAll("b a b c a b\n", message), "b*3 a*2 c");
  const std::uint64_t repeated = message.identity();
  readAll("b a c\n", message);
  EXPECT_NE(message.identity(), repeated);
  readAll("ab c\n", message);
  const std::uint64_t abC = message.identity();
  readAll("a bc\n", message);
  EXPECT_NE(message.identity(), abC);
  // FNV-1a with its 64-bit offset basis and prime, worked byte by byte
  // over "a", a zero byte, "bc", a zero byte.
  std::uint64_t want = 14695981039346656037ULL;
  for (unsigned char c : std::string("a\0bc\0", 5)) {
    want = (want ^ c) * 1099511628211ULL;
  }
  EXPECT_EQ(message.identity(), want);
  // A kept copy reads the same.
  EXPECT_EQ(joined(message.kept()), "a bc");
  EXPECT_EQ(message.kept().identity(), want);
}

// Many distinct tokens after a long message: the table that finds repeats
// grows and starts again small, and no token of one message leaks into the
// next.
TEST_F(folderMessagesTest, aLongMessageLeavesNothingForTheNext) {
  std::string text;
  for (int i = 0; i < 3000; i++) {
    text += "w" + std::to_string(i % 1500) + " ";
  }
  tokenizedMessage message;
  readAll(text + "\n", message);
  ASSERT_EQ(message.size(), 1500u);
  EXPECT_EQ(message.occurrences(1499), 2u);
  EXPECT_EQ(readAll("w7 x w7\n", message), "w7*2 x");
  // A slot the long message left would find w0 where it stood then.
  EXPECT_EQ(readAll("w0 w0\n", message), "w0*2");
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
  const dictionaryMethod method(words);
  for (const char* name : {"junkMessage.eml", "mailMessage.eml"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(CHAFFSIFT_FIXTURES "/") + name;
    folderMessages messages(path, dictionaryWord::Mail);
    tokenizedMessage message;
    ASSERT_TRUE(messages.next(message));
    for (unsigned count : {1u, 3u, 15u}) {
      settingGuard<unsigned> significant(significantWords, count);
      mailFolder folder(path, dictionaryWord::Mail);
      classifyMessage classifier(folder, method);
      EXPECT_EQ(method.junkProbability(message), classifier.classifyThis())
          << count;
    }
  }
}

TEST_F(folderMessagesTest, learnedScoreEqualsClassifyingTheMessage) {
  learnedMethod method(nullptr);
  tokenizedMessage trained(true);
  readAll("free money\n", trained);
  method.learn(trained, dictionaryWord::Junk);
  readAll("meeting agenda\n", trained);
  method.learn(trained, dictionaryWord::Mail);
  method.settle();
  const std::string path = CHAFFSIFT_FIXTURES "/junkMessage.eml";
  folderMessages messages(path, dictionaryWord::Mail);
  tokenizedMessage message;
  ASSERT_TRUE(messages.next(message));
  mailFolder folder(path, dictionaryWord::Mail);
  classifyMessage classifier(folder, method);
  const double p = method.junkProbability(message);
  EXPECT_GT(p, 0.5) << "free and money stand in the message";
  EXPECT_EQ(p, classifier.classifyThis());
}

}  // namespace chaffsift
