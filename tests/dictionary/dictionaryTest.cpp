#include "dictionary/dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/cerrCapture.h"

namespace chaffsift {
namespace {

// Bytes as space-separated upper-case hex pairs, so a failure shows where.
std::string hex(const std::string& bytes) {
  std::string out;
  char pair[4];
  for (char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", static_cast<unsigned char>(c));
    out += pair;
  }
  if (!out.empty()) {
    out.pop_back();
  }
  return out;
}

// The words as "text mail junk probability" lines, in iteration order.
std::string contents(const dictionary& d) {
  std::ostringstream os;
  for (const dictionaryWord& w : d) {
    os << w.text << ' ' << w.occurrences[dictionaryWord::Mail] << ' '
       << w.occurrences[dictionaryWord::Junk] << ' ' << w.junkProbability
       << '\n';
  }
  return os.str();
}

// "w" and the number. Built by appending: "w" + std::to_string(n) makes
// GCC 12 at -O3 report a false -Wrestrict overlap inside std::string.
std::string numbered(int n) {
  std::string text("w");
  text += std::to_string(n);
  return text;
}

class dictionaryTest : public ::testing::Test {
 protected:
  static void setCounts(dictionary& d, std::uint32_t mail, std::uint32_t junk) {
    d.messageCount[dictionaryWord::Mail] = mail;
    d.messageCount[dictionaryWord::Junk] = junk;
  }
  static std::string binary(const dictionary& d) {
    std::ostringstream os;
    d.exportToBinaryFile(os);
    return os.str();
  }
  static std::string csv(const dictionary& d) {
    std::ostringstream os;
    d.exportCSV(os);
    return os.str();
  }
  static dictionary::binaryImport readBinary(dictionary& d,
                                             const std::string& bytes) {
    std::istringstream is(bytes);
    return d.importFromBinaryFile(is);
  }
};

// The worked example of the binary format: counts 3 and 2, "free" 1/4/0.99.
const char* const freeExample =
    "08 20 43 4F 55 4E 54 53 20 00 00 00 03 00 00 00 02 "
    "BF F0 00 00 00 00 00 00 04 66 72 65 65 00 00 00 01 00 00 00 04 "
    "3F EF AE 14 7A E1 47 AE";

TEST_F(dictionaryTest, binaryExportMatchesTheWorkedExamples) {
  dictionary d;
  EXPECT_EQ(hex(binary(d)),
            "08 20 43 4F 55 4E 54 53 20 00 00 00 00 00 00 00 00 "
            "BF F0 00 00 00 00 00 00")
      << "empty dictionary: the 25-byte counts record alone";
  setCounts(d, 3, 2);
  d.include(dictionaryWord("free", 1, 4, 0.99));
  const std::string bytes = binary(d);
  EXPECT_EQ(bytes.size(), 46u);
  EXPECT_EQ(hex(bytes), freeExample);
}

TEST_F(dictionaryTest, binaryImportReadsTheWorkedExampleAndAddsCounts) {
  dictionary d;
  setCounts(d, 3, 2);
  d.include(dictionaryWord("free", 1, 4, 0.99));
  const std::string bytes = binary(d);

  dictionary back;
  setCounts(back, 100, 50);
  EXPECT_EQ(readBinary(back, bytes), dictionary::ImportComplete);
  EXPECT_EQ(contents(back), "free 1 4 0.99\n");
  EXPECT_EQ(back.messageCount[dictionaryWord::Mail], 103u) << "added, not set";
  EXPECT_EQ(back.messageCount[dictionaryWord::Junk], 52u);

  // A second read doubles the counters and keeps the stored probability.
  back.include(dictionaryWord("free", 0, 0, 0.5));
  EXPECT_EQ(readBinary(back, bytes), dictionary::ImportComplete);
  EXPECT_EQ(contents(back), "free 2 8 0.99\n");
  EXPECT_EQ(back.messageCount[dictionaryWord::Junk], 54u);
}

TEST_F(dictionaryTest, binaryRecordsKeepEveryByteAndTheLengthLimit) {
  std::string high;
  for (int c = 0x80; c <= 0xFF; c++) {
    high += static_cast<char>(c);
  }
  const std::string longest(255, 'x');
  dictionary d;
  d.include(dictionaryWord("", 1, 2, 0.25));
  d.include(dictionaryWord(high, 4294967295u, 7, -1));
  d.include(dictionaryWord(longest, 3, 0, 0.01));
  const std::string bytes = binary(d);
  EXPECT_EQ(bytes.size(), 25u + 17 + (17 + 128) + (17 + 255));
  EXPECT_EQ(hex(bytes.substr(25, 17)),
            "00 00 00 00 01 00 00 00 02 3F D0 00 00 00 00 00 00")
      << "an empty text is a 17-byte record";

  dictionary back;
  EXPECT_EQ(readBinary(back, bytes), dictionary::ImportComplete);
  EXPECT_EQ(contents(back), contents(d));
}

TEST_F(dictionaryTest, binaryExportLeavesOutATextTooLongForItsLengthByte) {
  dictionary d;
  d.include(dictionaryWord("a", 1, 1, 0.5));
  d.include(dictionaryWord(std::string(256, 'y'), 1, 1, 0.5));
  d.include(dictionaryWord("z", 1, 1, 0.5));
  cerrCapture err;
  const std::string bytes = binary(d);
  const std::string warning = err.text();
  EXPECT_EQ(bytes.size(), 25u + 18 + 18);
  EXPECT_NE(warning.find(std::string(256, 'y')), std::string::npos) << warning;
  dictionary back;
  EXPECT_EQ(readBinary(back, bytes), dictionary::ImportComplete);
  EXPECT_EQ(contents(back), "a 1 1 0.5\nz 1 1 0.5\n");
}

TEST_F(dictionaryTest, binaryImportOfAnEmptyFileChangesNothing) {
  dictionary d;
  d.include(dictionaryWord("kept", 1, 1, 0.5));
  EXPECT_EQ(readBinary(d, ""), dictionary::ImportComplete);
  EXPECT_EQ(contents(d), "kept 1 1 0.5\n");
  EXPECT_EQ(d.messageCount[dictionaryWord::Mail], 0u);
}

TEST_F(dictionaryTest, binaryImportRefusesDataWithoutTheCountsRecord) {
  dictionary source;
  source.include(dictionaryWord("free", 1, 4, 0.99));
  const std::string good = binary(source);
  struct row {
    std::string bytes;
    const char* why;
  };
  const row rows[] = {
      {good.substr(25), "a word record first"},
      {"hello world, this is not a dictionary file at all", "text"},
      {good.substr(0, 12), "ends inside the first record"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    dictionary d;
    d.include(dictionaryWord("kept", 1, 1, 0.5));
    setCounts(d, 7, 8);
    EXPECT_EQ(readBinary(d, r.bytes), dictionary::NotADictionary);
    EXPECT_EQ(contents(d), "kept 1 1 0.5\n");
    EXPECT_EQ(d.messageCount[dictionaryWord::Mail], 7u);
    EXPECT_EQ(d.messageCount[dictionaryWord::Junk], 8u);
  }
}

TEST_F(dictionaryTest, binaryImportKeepsCompleteRecordsOfACutFile) {
  dictionary source;
  setCounts(source, 3, 2);
  source.include(dictionaryWord("alpha", 1, 1, 0.5));
  source.include(dictionaryWord("beta", 2, 2, 0.5));
  const std::string good = binary(source);
  // alpha's record ends at 25 + 22; beta's starts there.
  const std::size_t cuts[] = {25 + 22 + 1, 25 + 22 + 3, good.size() - 1};
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    dictionary d;
    EXPECT_EQ(readBinary(d, good.substr(0, cut)),
              dictionary::IncompleteRecordDropped);
    EXPECT_EQ(contents(d), "alpha 1 1 0.5\n");
    EXPECT_EQ(d.messageCount[dictionaryWord::Mail], 3u);
  }
}

TEST_F(dictionaryTest, binaryImportSurvivesRandomBytesAfterACountsRecord) {
  dictionary empty;
  const std::string counts = binary(empty);
  std::mt19937 random(12345);
  for (int round = 0; round < 200; round++) {
    std::string bytes = counts;
    const int length = static_cast<int>(random() % 600);
    for (int i = 0; i < length; i++) {
      bytes += static_cast<char>(random() & 0xFF);
    }
    dictionary d;
    const dictionary::binaryImport got = readBinary(d, bytes);
    EXPECT_NE(got, dictionary::NotADictionary);
    // Whatever was merged writes out again without trouble.
    EXPECT_GE(binary(d).size(), 25u);
  }
}

TEST_F(dictionaryTest, addCountsOccurrencesAndKeepsNewWordsAsTheyCome) {
  dictionary d;
  d.add(dictionaryWord("spam"), dictionaryWord::Junk);
  d.add(dictionaryWord("spam"), dictionaryWord::Junk);
  d.add(dictionaryWord("spam", 9, 9, 0.3), dictionaryWord::Mail);
  d.add(dictionaryWord("ham", 2, 5, 0.7), dictionaryWord::Mail);
  EXPECT_EQ(contents(d), "ham 3 5 0.7\nspam 1 2 -1\n")
      << "a new word keeps its counters and probability, plus one";
}

TEST_F(dictionaryTest, includeAddsCountersAndKeepsTheStoredProbability) {
  dictionary d;
  d.include(dictionaryWord("w", 1, 2, 0.4));
  d.include(dictionaryWord("w", 10, 20, 0.9));
  EXPECT_EQ(contents(d), "w 11 22 0.4\n");
}

TEST_F(dictionaryTest, countersSaturateInsteadOfWrappingRound) {
  dictionary d;
  d.include(dictionaryWord("w", 4294967290u, 4294967295u, 0.5));
  d.include(dictionaryWord("w", 100, 1, 0.5));
  d.add(dictionaryWord("w"), dictionaryWord::Junk);
  EXPECT_EQ(contents(d), "w 4294967295 4294967295 0.5\n");

  // The counts record of a file adds the same way.
  setCounts(d, 4294967295u, 1);
  const std::string bytes = binary(d);
  EXPECT_EQ(readBinary(d, bytes), dictionary::ImportComplete);
  EXPECT_EQ(d.messageCount[dictionaryWord::Mail], 4294967295u);
  EXPECT_EQ(d.messageCount[dictionaryWord::Junk], 2u);
}

TEST_F(dictionaryTest, wordsStayInByteOrderWhateverTheOrderOfArrival) {
  // Enough words, in a scrambled order, to pass through several merges of
  // new words into the sorted ones.
  dictionary d;
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; i++) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < length; k++) {
      text += static_cast<char>('a' + random() % 4);
    }
    text += static_cast<char>(0x80 + random() % 128);
    texts.push_back(text);
    d.add(dictionaryWord(text),
          i % 2 == 0 ? dictionaryWord::Mail : dictionaryWord::Junk);
  }
  std::vector<std::string> want = texts;
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  ASSERT_EQ(d.size(), want.size());
  std::size_t i = 0;
  std::uint64_t total = 0;
  for (const dictionaryWord& w : d) {
    ASSERT_EQ(w.text, want[i++]);
    total += w.occurrences[0] + w.occurrences[1];
  }
  EXPECT_EQ(total, texts.size());
  for (const std::string& text : texts) {
    const dictionaryWord* found = d.find(text);
    ASSERT_NE(found, nullptr) << text;
    EXPECT_EQ(found->text, text);
  }
  EXPECT_EQ(d.find("zzz"), nullptr);
  EXPECT_EQ(d.find(""), nullptr);
}

TEST_F(dictionaryTest, mixedAddsLookupsWalksAndReadsAgreeWithAPlainMap) {
  // New words are found before and after they are put in order, and a
  // file read into a dictionary that has words merges as include does.
  dictionary d;
  std::map<std::string, std::uint32_t> want;
  std::mt19937 random(99);
  const auto someText = [&random] {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < length; k++) {
      text += static_cast<char>('a' + random() % 5);
    }
    return text;
  };
  for (int round = 0; round < 4; round++) {
    for (int i = 0; i < 3000; i++) {
      const std::string text = someText();
      d.add(dictionaryWord(text), dictionaryWord::Junk);
      want[text]++;
      const dictionaryWord* found = d.find(text);
      ASSERT_NE(found, nullptr) << text;
      ASSERT_EQ(found->occurrences[dictionaryWord::Junk], want[text]);
    }
    const std::string probe = someText() + "z";
    EXPECT_EQ(d.find(probe), nullptr) << probe;
    if (round == 2) {
      // Every count doubles through a file read on top.
      const std::string bytes = binary(d);
      ASSERT_EQ(readBinary(d, bytes), dictionary::ImportComplete);
      for (auto& entry : want) {
        entry.second *= 2;
      }
    }
    std::ostringstream expected;
    for (const auto& [text, junk] : want) {
      expected << text << " 0 " << junk << " -1\n";
    }
    ASSERT_EQ(contents(d), expected.str()) << "round " << round;
  }
}

TEST_F(dictionaryTest, aFileReadIntoAnEmptyDictionaryAnswersLookupsAsWords) {
  dictionary source;
  setCounts(source, 3, 2);
  source.include(dictionaryWord("alpha", 1, 2, 0.25));
  source.include(dictionaryWord("beta", 3, 4, 0.5));
  source.include(dictionaryWord("gamma", 5, 6, 0.75));
  const std::string bytes = binary(source);

  dictionary d;
  ASSERT_EQ(readBinary(d, bytes), dictionary::ImportComplete);
  EXPECT_EQ(d.size(), 3u);
  const dictionaryWord* beta = d.find("beta");
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->occurrences[dictionaryWord::Mail], 3u);
  EXPECT_EQ(beta->junkProbability, 0.5);
  EXPECT_EQ(d.find("beta"), beta) << "the same word on every lookup";
  for (const char* absent : {"", "alph", "alphaa", "b", "delta", "zzz"}) {
    EXPECT_EQ(d.find(absent), nullptr) << absent;
  }
  // A change after lookups starts from every word of the file.
  d.add(dictionaryWord("beta"), dictionaryWord::Junk);
  d.add(dictionaryWord("aardvark"), dictionaryWord::Mail);
  EXPECT_EQ(contents(d),
            "aardvark 1 0 -1\nalpha 1 2 0.25\nbeta 3 5 0.5\n"
            "gamma 5 6 0.75\n");
}

// A few changes to a file read whole (a journal replayed before rating one
// message) are seen by lookups at once, and by a walk in their places.
TEST_F(dictionaryTest, aFewChangesToAReadFileAreSeenBeforeAndAfterAWalk) {
  dictionary source;
  setCounts(source, 3, 2);
  source.include(dictionaryWord("alpha", 1, 2, 0.25));
  source.include(dictionaryWord("beta", 3, 4, 0.5));
  source.include(dictionaryWord("gamma", 5, 6, 0.75));
  dictionary d;
  ASSERT_EQ(readBinary(d, binary(source)), dictionary::ImportComplete);

  d.add(dictionaryWord("beta"), dictionaryWord::Junk, 2);
  d.add(dictionaryWord("delta"), dictionaryWord::Mail);
  d.add(dictionaryWord("delta"), dictionaryWord::Mail);
  EXPECT_FALSE(d.subtract(dictionaryWord("alpha"), dictionaryWord::Mail));
  const dictionaryWord* beta = d.find("beta");
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->occurrences[dictionaryWord::Junk], 6u);
  ASSERT_NE(d.find("delta"), nullptr);
  EXPECT_EQ(d.find("delta")->occurrences[dictionaryWord::Mail], 2u);
  EXPECT_EQ(d.find("alpha")->occurrences[dictionaryWord::Mail], 0u);
  EXPECT_EQ(d.find("gamma")->junkProbability, 0.75) << "untouched word";
  EXPECT_EQ(d.size(), 4u);
  EXPECT_EQ(contents(d),
            "alpha 0 2 0.25\nbeta 3 6 0.5\ndelta 2 0 -1\n"
            "gamma 5 6 0.75\n");
  // Words a forgetting leaves counted nowhere still go.
  EXPECT_TRUE(d.subtract(dictionaryWord("alpha"), dictionaryWord::Junk, 2));
  d.eraseUncounted({"alpha"});
  EXPECT_EQ(d.find("alpha"), nullptr);
  EXPECT_EQ(d.size(), 3u);
}

TEST_F(dictionaryTest, lookupsInAReadFileFindEveryWordBeforeAndAfterIndexing) {
  // Enough words that the first lookups search the file's blocks and the
  // later ones go through the index that many lookups pay for.
  dictionary source;
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; i++) {
    texts.push_back(numbered(i * 7));
    source.include(dictionaryWord(texts.back(), 1, static_cast<unsigned>(i)));
  }
  const std::string bytes = binary(source);
  dictionary d;
  ASSERT_EQ(readBinary(d, bytes), dictionary::ImportComplete);
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    for (int i = 0; i < 1000; i++) {
      const dictionaryWord* found = d.find(texts[i]);
      ASSERT_NE(found, nullptr) << texts[i];
      EXPECT_EQ(found->occurrences[dictionaryWord::Junk],
                static_cast<unsigned>(i));
      EXPECT_EQ(d.find(numbered(i * 7 + 1)), nullptr);
    }
    EXPECT_EQ(d.find("w"), nullptr);
    EXPECT_EQ(d.find("x"), nullptr);
    EXPECT_EQ(d.find("a"), nullptr);
  }
}

TEST_F(dictionaryTest, aFileOutOfOrderMergesLikeIncludedWords) {
  // Hand-made: "b", then "a", then "b" again; the repeat adds its counters
  // and the first probability stays, as for any word read twice.
  const auto record = [](const std::string& text, char mail, char junk,
                         const std::string& probability) {
    return std::string(1, static_cast<char>(text.size())) + text +
           std::string(3, '\0') + mail + std::string(3, '\0') + junk +
           probability;
  };
  const std::string half("\x3F\xE0\0\0\0\0\0\0", 8);
  const std::string quarter("\x3F\xD0\0\0\0\0\0\0", 8);
  dictionary empty;
  const std::string bytes = binary(empty) + record("b", 1, 2, half) +
                            record("a", 3, 4, quarter) +
                            record("b", 5, 6, quarter);
  dictionary d;
  ASSERT_EQ(readBinary(d, bytes), dictionary::ImportComplete);
  EXPECT_EQ(contents(d), "a 3 4 0.25\nb 6 8 0.5\n");

  // Cut inside the last record: the complete ones are merged.
  dictionary cut;
  EXPECT_EQ(readBinary(cut, bytes.substr(0, bytes.size() - 3)),
            dictionary::IncompleteRecordDropped);
  EXPECT_EQ(contents(cut), "a 3 4 0.25\nb 1 2 0.5\n");
}

TEST_F(dictionaryTest, purgeRemovesExactlyTheUnknownWords) {
  dictionary d;
  d.include(dictionaryWord("once", 1, 2));     // weighted 4: unknown
  d.include(dictionaryWord("enough", 1, 3));   // weighted 5: 0.6
  d.include(dictionaryWord("mailish", 3, 0));  // weighted 6: 0.01
  d.add(dictionaryWord("fresh"), dictionaryWord::Junk);
  d.computeJunkProbability(10, 10, 2.0, 5);
  settingGuard<bool> loud(verbose, true);
  cerrCapture err;
  d.purge();
  d.purge();
  EXPECT_EQ(err.text(),
            "Pruning rare words from database: 2 words remaining.\n"
            "Pruning rare words from database: 2 words remaining.\n");
  EXPECT_EQ(contents(d), "enough 1 3 0.6\nmailish 3 0 0.01\n");
}

TEST_F(dictionaryTest, resetCatClearsOneCounterAndNothingElse) {
  dictionary d;
  settingGuard<bool> loud(verbose, true);
  cerrCapture err;
  d.resetCat(dictionaryWord::Junk);
  EXPECT_EQ(err.text(), "Resetting counts for category junk\n");
  d.include(dictionaryWord("a", 1, 2, 0.5));
  d.include(dictionaryWord("b", 0, 3, 0.99));
  d.resetCat(dictionaryWord::Junk);
  EXPECT_EQ(contents(d), "a 1 0 0.5\nb 0 0 0.99\n");
}

TEST_F(dictionaryTest, subtractStopsAtZeroAndNamesWordsLeftUncounted) {
  dictionary d;
  d.include(dictionaryWord("both", 1, 1));
  d.include(dictionaryWord("junky", 0, 2));
  d.include(dictionaryWord("idle", 0, 0));
  d.add(dictionaryWord("new"), dictionaryWord::Junk);
  // Only the call that takes the last count away says so.
  EXPECT_FALSE(d.subtract(dictionaryWord("both"), dictionaryWord::Junk));
  EXPECT_FALSE(d.subtract(dictionaryWord("both"), dictionaryWord::Junk));
  EXPECT_FALSE(d.subtract(dictionaryWord("junky"), dictionaryWord::Junk));
  EXPECT_TRUE(d.subtract(dictionaryWord("junky"), dictionaryWord::Junk));
  EXPECT_FALSE(d.subtract(dictionaryWord("junky"), dictionaryWord::Junk));
  EXPECT_TRUE(d.subtract(dictionaryWord("new"), dictionaryWord::Junk));
  EXPECT_FALSE(d.subtract(dictionaryWord("absent"), dictionaryWord::Mail));
  EXPECT_FALSE(d.subtract(dictionaryWord("idle"), dictionaryWord::Mail));
  EXPECT_EQ(contents(d),
            "both 1 0 -1\nidle 0 0 -1\njunky 0 0 -1\nnew 0 0 -1\n");
  // Only the words named go, and only while they are counted nowhere.
  d.eraseUncounted({"new", "junky", "both", "absent"});
  EXPECT_EQ(contents(d), "both 1 0 -1\nidle 0 0 -1\n");
  d.add(dictionaryWord("after"), dictionaryWord::Mail);
  EXPECT_NE(d.find("after"), nullptr);
  EXPECT_NE(d.find("both"), nullptr);
  EXPECT_EQ(d.find("junky"), nullptr);
}

TEST_F(dictionaryTest, csvExportMatchesTheWorkedExample) {
  dictionary d;
  EXPECT_EQ(csv(d), "; Probability,Mail,Junk,Word\n-1,0,0,\" COUNTS \"\n");
  setCounts(d, 120, 80);
  d.include(dictionaryWord("winner", 0, 9, 0.99));
  d.include(dictionaryWord("zebra", 1, 1, -1));
  d.include(dictionaryWord("meeting", 14, 0, 0.01));
  d.include(dictionaryWord("third", 1, 2, 1.0 / 3));
  EXPECT_EQ(csv(d),
            "; Probability,Mail,Junk,Word\n"
            "-1,120,80,\" COUNTS \"\n"
            "-1,1,1,\"zebra\"\n"
            "0.01,14,0,\"meeting\"\n"
            "0.33333,1,2,\"third\"\n"
            "0.99,0,9,\"winner\"\n");
}

TEST_F(dictionaryTest, csvImportReadsEachKindOfLine) {
  struct row {
    const char* line;
    const char* want;  // contents afterwards, "" when skipped
    std::uint32_t mailMessages, junkMessages;
  };
  const row rows[] = {
      {"0.5,3,4,\"a,b\"", "a,b 3 4 0.5\n", 0, 0},
      {"0.5,3,4,\"say \"hi\"\"", "say \"hi\" 3 4 0.5\n", 0, 0},
      {"0.5,3,4,x", "", 0, 0},
      {"word,1,2,\"w\"", "", 0, 0},
      {"   ", "", 0, 0},
      {"  # 0.5,1,1,\"w\"", "", 0, 0},
      {" ; 0.5,1,1,\"w\"", "", 0, 0},
      {"-5,1,2,\"w\"", "", 0, 0},
      {"7,1,2,\"w\"", "w 1 2 7\n", 0, 0},
      {"0.5,1,2,\" COUNTS \"", " COUNTS  1 2 0.5\n", 0, 0},
      {"-1,5,6,\" COUNTS \"", "", 5, 6},
      {"0.5,-1,x,\"w\"", "w 4294967295 0 0.5\n", 0, 0},
      {"0.5,99999999999,2,\"w\"", "w 4294967295 2 0.5\n", 0, 0},
      {"0.5,1,2,\"w\"\r", "w 1 2 0.5\n", 0, 0},
      {"nan,1,2,\"w\"", "", 0, 0},
      {"-nan,1,2,\"w\"", "", 0, 0},
      {"0.5,1,2\"w\"", "", 0, 0},
      {"0.5,1,2,\"w", "", 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    dictionary d;
    std::istringstream is(std::string(r.line) + "\n");
    d.importCSV(is);
    EXPECT_EQ(contents(d), r.want);
    EXPECT_EQ(d.messageCount[dictionaryWord::Mail], r.mailMessages);
    EXPECT_EQ(d.messageCount[dictionaryWord::Junk], r.junkMessages);
  }
}

TEST_F(dictionaryTest, csvImportReportsIllFormedLinesWhenVerbose) {
  settingGuard<bool> loud(verbose, true);
  dictionary d;
  std::istringstream is("0.5,1,1,\"a\"\n0.5,3,4,x\n-5,1,2,\"w\"\n");
  cerrCapture err;
  EXPECT_EQ(d.importCSV(is), dictionary::CSVImportComplete);
  EXPECT_EQ(err.text(),
            "Importing dictionary from CSV file.\n"
            "Ill-formed record in CSV import: \"0.5,3,4,x\"\n"
            "Ill-formed record in CSV import: \"w\"\n");
}

// The first record line decides whether a file is a CSV dictionary at all;
// a refused file merges nothing, not even the records after that line.
TEST_F(dictionaryTest, csvImportRefusesWhatIsNotACSVDictionary) {
  dictionary written;
  setCounts(written, 3, 4);
  written.include(dictionaryWord("winner", 0, 9, 0.99));
  std::ostringstream binary;
  written.exportToBinaryFile(binary);
  struct row {
    std::string bytes;
    dictionary::csvImport want;
    const char* why;
  };
  const row rows[] = {
      {binary.str(), dictionary::NotACSVDictionary, "a binary dictionary"},
      {"; header\nword,1,2,\"w\"\n0.5,1,2,\"v\"\n",
       dictionary::NotACSVDictionary, "first record ill-formed"},
      {std::string("0.5,1,2,\"w") + '\0' + "x\"\n0.5,1,2,\"v\"\n",
       dictionary::NotACSVDictionary, "zero byte in the first word"},
      {"", dictionary::CSVImportComplete, "empty file"},
      {"# only\n\n  ; comments\n", dictionary::CSVImportComplete,
       "comments only"},
      {"; header\n0.5,1,2,\"v\"\nword,1,2,\"w\"\n",
       dictionary::CSVImportComplete, "a later ill-formed line is skipped"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    dictionary d;
    setCounts(d, 1, 1);
    d.include(dictionaryWord("kept", 1, 0, 0.2));
    std::istringstream is(r.bytes);
    EXPECT_EQ(d.importCSV(is), r.want);
    if (r.want == dictionary::NotACSVDictionary) {
      EXPECT_EQ(contents(d), "kept 1 0 0.2\n");
      EXPECT_EQ(d.messageCount[dictionaryWord::Mail], 1u);
      EXPECT_EQ(d.messageCount[dictionaryWord::Junk], 1u);
    }
  }
}

TEST_F(dictionaryTest, csvRoundTripRoundsProbabilitiesAndDoublesOnReread) {
  dictionary d;
  setCounts(d, 12, 34);
  d.include(dictionaryWord("one", 1, 2, 0.123456789));
  d.include(dictionaryWord(std::string("\xE9t\xE9", 3), 5, 0, 0.01));
  const std::string file = csv(d);
  dictionary back;
  std::istringstream first(file), second(file);
  back.importCSV(first);
  EXPECT_EQ(contents(back), "one 1 2 0.12346\n\xE9t\xE9 5 0 0.01\n");
  back.importCSV(second);
  EXPECT_EQ(contents(back), "one 2 4 0.12346\n\xE9t\xE9 10 0 0.01\n");
  EXPECT_EQ(back.messageCount[dictionaryWord::Mail], 24u);
  EXPECT_EQ(back.messageCount[dictionaryWord::Junk], 68u);
}

TEST_F(dictionaryTest, csvImportSurvivesArbitraryBytes) {
  std::mt19937 random(99);
  const char alphabet[] = {'0',  '1', '-', ',',  '"', '.',    'e', '\n',
                           '\0', ' ', '#', '\r', 'x', '\xFF', '9', '\x80'};
  for (int round = 0; round < 300; round++) {
    std::string bytes;
    const int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; i++) {
      bytes += alphabet[random() % sizeof alphabet];
    }
    dictionary d;
    std::istringstream is(bytes);
    d.importCSV(is);
    for (const dictionaryWord& w : d) {
      EXPECT_GE(w.junkProbability, -1);
    }
  }
}

TEST_F(dictionaryTest, statisticsOfThreeValues) {
  dictionary d;
  d.include(dictionaryWord("a", 0, 0, 0.01));
  d.include(dictionaryWord("b", 0, 0, 0.5));
  d.include(dictionaryWord("c", 0, 0, 0.99));
  d.include(dictionaryWord("unknown", 0, 0, -1));
  std::ostringstream os;
  d.printStatistics(os);
  // Computed by hand (a calculator) for 0.01, 0.5, 0.99 at six digits;
  // the third central moment is 0 up to rounding.
  const std::string got = os.str();
  EXPECT_EQ(got.substr(0, got.find("CentralMoment")),
            "Dictionary statistics:\n"
            "Mean = 0.5\n"
            "Geometric mean = 0.170426\n"
            "Harmonic mean = 0.0291234\n"
            "RMS = 0.640364\n"
            "Median = 0.5\n"
            "Mode = 0.01\n"
            "Percentile(0.5) = 0.5\n"
            "Quartile(1) = 0.01\n"
            "Quartile(3) = 0.99\n"
            "Variance = 0.2401\n"
            "Standard deviation = 0.49\n");
  EXPECT_NE(got.find("\nKurtosis = 1.5\n"), std::string::npos) << got;
}

TEST_F(dictionaryTest, statisticsWithoutKnownProbabilitiesSayNoMore) {
  dictionary d;
  d.include(dictionaryWord("unknown", 1, 1, -1));
  std::ostringstream os;
  d.printStatistics(os);
  EXPECT_EQ(os.str(),
            "Dictionary statistics:\n"
            "No word has a known probability.\n");
}

TEST_F(dictionaryTest, histogramBinsTruncateTowardZero) {
  dictionary d;
  const double ps[] = {0.99, 0.05, 0.049, 0.01, -1, 0.5, 0.5};
  int index = 0;
  for (double p : ps) {
    d.include(dictionaryWord(numbered(index++), 0, 0, p));
  }
  const std::vector<unsigned> bins = d.probabilityHistogram(20);
  ASSERT_EQ(bins.size(), 20u);
  EXPECT_EQ(bins[0], 2u) << "0.049 and 0.01";
  EXPECT_EQ(bins[1], 1u) << "0.05";
  EXPECT_EQ(bins[10], 2u);
  EXPECT_EQ(bins[19], 1u) << "0.99";
  unsigned total = 0;
  for (unsigned n : bins) {
    total += n;
  }
  EXPECT_EQ(total, 6u) << "the unknown word counts nowhere";
}

}  // namespace
}  // namespace chaffsift
