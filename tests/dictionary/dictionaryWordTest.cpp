#include "dictionary/dictionaryWord.h"

#include <gtest/gtest.h>

#include <sstream>

namespace chaffsift {
namespace {

// Hand-computed with the default bias 2 and minimum 5, 10 mail and 10 junk
// messages trained.
TEST(dictionaryWord, computeJunkProbabilityFollowsTheFormula) {
  struct row {
    std::uint32_t mail, junk;
    double want;
    const char* why;
  };
  const row rows[] = {
      {1, 2, -1, "weighted 4 is below the minimum"},
      {0, 5, 0.99, "junk only: p = 1, clamped"},
      {3, 0, 0.01, "mail only: p = 0, clamped"},
      {1, 3, 0.6, "weighted exactly 5: pj 0.3, pm 0.2"},
      {0, 30, 0.99, "pj capped at 1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    dictionaryWord w("w", r.mail, r.junk);
    w.computeJunkProbability(10, 10, 2.0, 5);
    EXPECT_DOUBLE_EQ(w.junkProbability, r.want);
  }
}

TEST(dictionaryWord, computeJunkProbabilityTakesEmptyCategoriesAsOne) {
  dictionaryWord w("w", 1, 4);
  w.computeJunkProbability(0, 0, 2.0, 5);
  // pj = min(1, 4/1) = 1, pm = min(1, 2/1) = 1.
  EXPECT_DOUBLE_EQ(w.junkProbability, 0.5);
  dictionaryWord none("none");
  none.computeJunkProbability(0, 0, 2.0, 0);
  EXPECT_DOUBLE_EQ(none.junkProbability, 0.01) << "0/0 becomes 0.01";
}

TEST(dictionaryWord, describePrintsFiveSignificantDigits) {
  std::ostringstream os;
  dictionaryWord("a", 1, 2, -1).describe(os);
  dictionaryWord("b", 3, 4, 0.5).describe(os);
  dictionaryWord("c", 0, 0, 0.123456).describe(os);
  EXPECT_EQ(os.str(),
            "a  Mail: 1, Junk: 2, Probability: -1\n"
            "b  Mail: 3, Junk: 4, Probability: 0.5\n"
            "c  Mail: 0, Junk: 0, Probability: 0.12346\n");
}

TEST(dictionaryWord, toIsoLowerLowersOnlyLatin1Capitals) {
  struct row {
    unsigned char in, want;
    const char* why;
  };
  const row rows[] = {
      {'Q', 'q', "ASCII capital"},
      {0xC9, 0xE9, "E acute"},
      {0xD6, 0xF6, "last capital before the gap"},
      {0xD7, 0xD7, "multiplication sign is not a letter"},
      {0xD8, 0xF8, "first capital after the gap"},
      {0xDF, 0xDF, "sharp s has no capital form"},
      {0xE9, 0xE9, "already lower case"},
      {'-', '-', "not a letter"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const char got = dictionaryWord::to_iso_lower(static_cast<char>(r.in));
    EXPECT_EQ(static_cast<unsigned char>(got), r.want);
  }
}

TEST(dictionaryWord, byProbabilityOrdersByProbabilityThenText) {
  const dictionaryWord b("b", 0, 0, 0.2), a("a", 0, 0, 0.2), z("z", 0, 0, 0.01);
  EXPECT_TRUE(byProbability(&z, &a));
  EXPECT_TRUE(byProbability(&a, &b));
  EXPECT_FALSE(byProbability(&b, &a));
  EXPECT_FALSE(byProbability(&a, &a));
}

}  // namespace
}  // namespace chaffsift

namespace chaffsift {
namespace {

// One record of the binary format: "free", 1, 4, 0.99 (the worked example).
TEST(dictionaryWord, readBinaryRecordTellsACleanEndFromACutRecord) {
  const std::string record(
      "\x04"
      "free\0\0\0\x01\0\0\0\x04\x3F\xEF\xAE\x14\x7A\xE1\x47\xAE",
      21);
  std::istringstream whole(record + record.substr(0, 7));
  dictionaryWord w;
  EXPECT_EQ(w.readBinaryRecord(whole), dictionaryWord::RecordRead);
  EXPECT_EQ(w.text, "free");
  EXPECT_EQ(w.occurrences[dictionaryWord::Mail], 1u);
  EXPECT_EQ(w.occurrences[dictionaryWord::Junk], 4u);
  EXPECT_EQ(w.junkProbability, 0.99);
  EXPECT_EQ(w.readBinaryRecord(whole), dictionaryWord::PartialRecord);
  EXPECT_EQ(w.text, "free") << "left as it was";
  std::istringstream empty("");
  EXPECT_FALSE(w.importFromBinaryFile(empty));

  std::ostringstream out;
  w.exportToBinaryFile(out);
  EXPECT_EQ(out.str(), record);
}

}  // namespace
}  // namespace chaffsift
