#include "classifier/learnedModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace chaffsift {

namespace {

std::string bytesOf(learnedModel& m) {
  std::ostringstream os;
  m.write(os);
  return os.str();
}

struct sample {
  std::uint64_t identity;
  bool isJunk;
  std::vector<std::uint32_t> hashes;
};

// Mail about meetings, junk about money; "the" in both.
const std::vector<sample> samples = {
    {101, false, {1, 2, 3}}, {202, true, {1, 4, 5}}, {303, false, {2, 3, 6}},
    {404, true, {4, 5, 7}},  {505, false, {1, 3}},   {606, true, {5, 7}},
};

void trainAll(learnedModel& m, const std::vector<sample>& these) {
  for (const sample& s : these) {
    m.train(s.identity, s.isJunk, s.hashes);
  }
}

}  // namespace

// FNV-1a 32-bit test vectors from the algorithm's published table.
TEST(learnedModel, tokenHashIsFnv1a) {
  EXPECT_EQ(learnedModel::tokenHash(""), 0x811c9dc5u);
  EXPECT_EQ(learnedModel::tokenHash("a"), 0xe40c292cu);
  EXPECT_EQ(learnedModel::tokenHash("foobar"), 0xbf9cf968u);
  EXPECT_EQ(learnedModel::hashesOf({"foobar", "a", "foobar"}),
            (std::vector<std::uint32_t>{0xbf9cf968u, 0xe40c292cu}));
}

TEST(learnedModel, sigmoidMatchesTheLibraryAndSaturates) {
  for (double z : {-30.0, -5.5, -1.0, -1e-9, 0.0, 0.3, 2.0, 17.25, 36.0}) {
    const double want = 1 / (1 + std::exp(-z));
    EXPECT_NEAR(learnedModel::sigmoid(z), want, 4e-16 * want) << z;
  }
  EXPECT_EQ(learnedModel::sigmoid(0), 0.5);
  EXPECT_EQ(learnedModel::sigmoid(1e6), 1.0);
  EXPECT_LT(learnedModel::sigmoid(-1e6), 1e-300);
}

// One junk message of one token, no mail (junk weight 1): each pass adds
// g = step (1 - sigmoid(z)) to the bias and the token's weight, with
// z = bias + weight = 2 x the sum so far and step 0.05 / (1 + pass / 5).
// Pass 0: z = 0, g = 0.05 x 0.5 = 0.025.
TEST(learnedModel, oneJunkMessageFitsByTheStepRule) {
  learnedModel m;
  m.train(1, true, {42});
  m.settle();
  double each = 0;
  for (unsigned pass = 0; pass < learnedModel::passes; pass++) {
    const double step = 0.05 / (1 + pass / 5.0);
    each += step * (1 - 1 / (1 + std::exp(-2 * each)));
    if (pass == 0) {
      EXPECT_DOUBLE_EQ(each, 0.025);
    }
  }
  // The table holds the weight as a float; the score adds it to the bias.
  EXPECT_NEAR(m.score({42}), 2 * each, 1e-7);
  EXPECT_NEAR(m.score({}), each, 1e-12);
  EXPECT_NEAR(m.score({7, 42, 99}), 2 * each, 1e-7);
  EXPECT_EQ(m.weightCount(), 1u);
}

TEST(learnedModel, scoresTheLabelsItWasTrainedOn) {
  learnedModel m;
  trainAll(m, samples);
  m.settle();
  for (const sample& s : samples) {
    EXPECT_EQ(m.junkProbability(s.hashes) > 0.5, s.isJunk) << s.identity;
  }
  learnedModel empty;
  EXPECT_EQ(empty.junkProbability({1, 2}), 0.5);
}

TEST(learnedModel, trainingOrderAndRunsGiveTheSameWeights) {
  learnedModel oneRun;
  trainAll(oneRun, samples);
  const std::string whole = bytesOf(oneRun);

  // Message by message, written and read back between each, in reverse.
  std::string file;
  for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
    learnedModel step;
    if (!file.empty()) {
      ASSERT_EQ(step.attach(file.data(), file.size()), learnedModel::Attached);
    }
    step.train(it->identity, it->isJunk, it->hashes);
    file = bytesOf(step);
  }
  learnedModel again;
  ASSERT_EQ(again.attach(file.data(), file.size()), learnedModel::Attached);
  again.settle();
  oneRun.settle();
  for (const sample& s : samples) {
    EXPECT_EQ(again.score(s.hashes), oneRun.score(s.hashes)) << s.identity;
  }
  // The same bytes but for the examples, which are kept in training order.
  const std::size_t tableEnd = 52 + 8 * 16;
  EXPECT_EQ(file.substr(0, tableEnd), whole.substr(0, tableEnd));
  EXPECT_EQ(file.size(), whole.size());
}

TEST(learnedModel, undoingTrainingEqualsNeverTraining) {
  const std::vector<sample> first(samples.begin(), samples.begin() + 4);
  const std::vector<sample> second(samples.begin() + 4, samples.end());
  learnedModel onlyFirst;
  trainAll(onlyFirst, first);

  learnedModel both;
  trainAll(both, samples);
  both.settle();
  EXPECT_FALSE(both.forget(505, true));  // trained as mail, not junk
  for (const sample& s : second) {
    EXPECT_TRUE(both.forget(s.identity, s.isJunk));
  }
  EXPECT_FALSE(both.forget(606, true));  // already gone
  EXPECT_EQ(bytesOf(both), bytesOf(onlyFirst));
}

TEST(learnedModel, retrainingRelabelsAndClearingDropsOneKind) {
  learnedModel m;
  trainAll(m, samples);
  m.train(101, true, {1, 2, 3});  // the user corrects a verdict
  m.train(202, true, {1, 4, 5});  // trained again: nothing changes
  EXPECT_EQ(m.exampleCount(), 6u);
  EXPECT_EQ(m.exampleCount(true), 4u);
  m.forgetLabel(true);
  EXPECT_EQ(m.exampleCount(), 2u);
  EXPECT_EQ(m.exampleCount(false), 2u);
}

TEST(learnedModel, keepsTheNewestExamplesPastTheBound) {
  learnedModel m;
  for (std::uint64_t i = 1; i <= learnedModel::maxExamples + 2; i++) {
    m.train(i, i % 2 == 0, {static_cast<std::uint32_t>(i)});
  }
  EXPECT_EQ(m.exampleCount(), learnedModel::maxExamples);
  EXPECT_FALSE(m.forget(1, false));
  EXPECT_FALSE(m.forget(2, true));
  EXPECT_TRUE(m.forget(3, false));
}

TEST(learnedModel, attachRefusesWhatIsNotAModel) {
  learnedModel good;
  trainAll(good, samples);
  const std::string file = bytesOf(good);

  std::string wrongVersion = file;
  wrongVersion[19] = 2;
  std::string extraByte = file + '\0';
  std::string badCount = file;
  // The high byte of the first example's hash count: far past the end.
  badCount[52 + 8 * 16 + 9] = 9;
  // Two examples' counts changed by one each way: the sizes add up.
  std::string shifted = file;
  shifted[52 + 8 * 16 + 12]++;
  std::ifstream dictionaryFile(CHAFFSIFT_FIXTURES "/notADictionary.bin",
                               std::ios::binary);
  const std::string other((std::istreambuf_iterator<char>(dictionaryFile)),
                          std::istreambuf_iterator<char>());
  struct row {
    std::string bytes;
    learnedModel::attachResult want;
    const char* why;
  };
  const row rows[] = {
      {"", learnedModel::NotAModel, "empty"},
      {other, learnedModel::NotAModel, "another kind of file"},
      {file.substr(0, 20), learnedModel::Damaged, "cut in the header"},
      {wrongVersion, learnedModel::UnsupportedVersion, "a later format"},
      {file.substr(0, file.size() - 1), learnedModel::Damaged, "cut short"},
      {extraByte, learnedModel::Damaged, "a byte too many"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    learnedModel m;
    m.train(9, true, {9});
    EXPECT_EQ(m.attach(r.bytes.data(), r.bytes.size()), r.want);
    EXPECT_EQ(m.exampleCount(), 1u);  // left as it was
  }
  // Examples are checked when they are needed.
  for (const std::string& bytes : {badCount, shifted}) {
    learnedModel m;
    ASSERT_EQ(m.attach(bytes.data(), bytes.size()), learnedModel::Attached);
    EXPECT_FALSE(m.loadExamples());
  }
  learnedModel m;
  EXPECT_EQ(m.attach(file.data(), file.size()), learnedModel::Attached);
  EXPECT_TRUE(m.loadExamples());
  EXPECT_EQ(bytesOf(m), file);
}

}  // namespace chaffsift
