#include "classifier/learnedModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bigEndian.h"
#include "platform/crc32c.h"

namespace chaffsift {

namespace {

// The file's header, and its table: the weights, then the mail and the junk
// counts, four bytes each; then a checksum of each block of 128 bytes of
// the table.
constexpr std::size_t headerBytes = 104;
constexpr std::size_t tableBytes =
    3 * (std::size_t{4} << learnedModel::tableBits);
constexpr std::size_t blockSumBytes = 4 * (tableBytes / 128);
constexpr std::size_t restAt = headerBytes + tableBytes + blockSumBytes;

// The same model in the format before, with one checksum of the whole
// table and no block checksums.
std::string asFormat4(const std::string& file) {
  std::string old =
      file.substr(0, headerBytes + tableBytes) + file.substr(restAt);
  old[19] = 4;
  encodeBigEndian(&old[92],
                  crc32c(std::string_view(old).substr(headerBytes, tableBytes)),
                  4);
  encodeBigEndian(&old[100], crc32c(std::string_view(old).substr(0, 100)), 4);
  return old;
}

// The same file marked as the format before, whose evidence is the mean
// over all the features.
std::string asFormat5(std::string file) {
  file[19] = 5;
  EXPECT_TRUE(learnedModel::sealChecksums(file));
  return file;
}

std::string bytesOf(const learnedModel& m) {
  std::ostringstream os;
  m.write(os);
  return os.str();
}

// Two model files, equal or where they first differ: a mismatch of files
// of megabytes is no use printed whole.
::testing::AssertionResult sameBytes(const std::string& a,
                                     const std::string& b) {
  if (a == b) {
    return ::testing::AssertionSuccess();
  }
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) {
    at++;
  }
  return ::testing::AssertionFailure()
         << "sizes " << a.size() << " and " << b.size()
         << ", first difference at byte " << at;
}

learnedModel::message msg(std::uint64_t identity,
                          std::vector<std::uint32_t> hashes) {
  learnedModel::message m;
  m.identity = identity;
  m.hashes = std::move(hashes);
  return m;
}

struct sample {
  std::uint64_t identity;
  bool isJunk;
  std::vector<std::uint32_t> hashes;
};

// Mail about meetings, junk about money; 1 ("the") in both.
const std::vector<sample> samples = {
    {101, false, {1, 2, 3}}, {202, true, {1, 4, 5}}, {303, false, {2, 3, 6}},
    {404, true, {4, 5, 7}},  {505, false, {1, 3}},   {606, true, {5, 7}},
};

void trainAll(learnedModel& m, const std::vector<sample>& these) {
  for (const sample& s : these) {
    m.train(msg(s.identity, s.hashes), s.isJunk);
  }
}

// Reads the bytes back into a fresh model, ready to change.
void reload(learnedModel& m, const std::string& bytes) {
  ASSERT_EQ(m.attach(bytes.data(), bytes.size()), learnedModel::Attached);
  ASSERT_TRUE(m.loadState());
}

// What the model says of each sample and of tokens it never saw, to every
// bit.
std::string scoresOf(const learnedModel& m) {
  std::ostringstream os;
  os.precision(17);
  for (const sample& s : samples) {
    os << m.score(msg(0, s.hashes)) << ' ';
  }
  os << m.score(msg(0, {8, 0xDEADBEEF}));
  return os.str();
}

// A model made of many made-up messages, so that its rings fill and its
// window passes its bound.
void trainMany(learnedModel& m, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t i = from; i < to; i++) {
    const bool junk = i % 3 == 0;
    const auto base = static_cast<std::uint32_t>(junk ? 1000 : 2000);
    m.train(msg(i, {base, base + 1 + static_cast<std::uint32_t>(i % 50),
                    static_cast<std::uint32_t>(i)}),
            junk);
  }
}

}  // namespace

// FNV-1a 32-bit test vectors from the algorithm's published table.
TEST(learnedModel, tokenHashIsFnv1a) {
  EXPECT_EQ(learnedModel::tokenHash(""), 0x811c9dc5u);
  EXPECT_EQ(learnedModel::tokenHash("a"), 0xe40c292cu);
  EXPECT_EQ(learnedModel::tokenHash("foobar"), 0xbf9cf968u);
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

TEST(learnedModel, logarithmMatchesTheLibrary) {
  for (double x :
       {1e-300, 0.5, 0.7071, 1.0, 1.5, 2.5, 3.0, 1e3, 123456.5, 4.2e9, 1e300}) {
    EXPECT_NEAR(learnedModel::logarithm(x), std::log(x),
                4e-16 * std::max(1.0, std::abs(std::log(x))))
        << x;
  }
  EXPECT_EQ(learnedModel::logarithm(1), 0.0);
}

// With every weight and the bias 0, what is left of a score is the
// evidence of the counts: a message of one token met once in junk and
// never in mail, one message of each kind counted, has one log ratio,
// log(1.5) - log(0.5) - (log 2 - log 2) = log 3: its strongest and its
// whole sum, and it scores 0.75 x log 3 / 2 + 2 x log 3 / 2. With sixty
// tokens met nowhere beside it (and their pairs), whose ratios are 0, the
// strongest 30 hold that one and 29 of the rest: 0.75 x log 3 / 31, however
// many more there are, beside 2 x log 3 / (features + 1). A file of the
// format before scores as it did: 3 x the mean over all the features.
TEST(learnedModel, evidenceWeighsTheStrongestLogRatiosBesideAll) {
  learnedModel m;
  m.train(msg(1, {11}), false);
  m.train(msg(2, {22}), true);
  EXPECT_EQ(m.countedMessages(false), 1u);
  EXPECT_EQ(m.countedMessages(true), 1u);
  std::string file = bytesOf(m);
  std::fill(file.begin() + 24, file.begin() + 32, '\0');  // the bias
  std::fill(file.begin() + headerBytes,
            file.begin() + headerBytes + (tableBytes / 3), '\0');
  ASSERT_TRUE(learnedModel::sealChecksums(file));
  std::vector<std::uint32_t> longer{22};
  for (std::uint32_t t = 100; t < 160; t++) {
    longer.push_back(t);
  }
  const std::size_t features = learnedModel::featureSlots(longer, true).size();
  ASSERT_GT(features, 100u);
  const double log3 = std::log(3.0);
  learnedModel counts;
  ASSERT_EQ(counts.attach(file.data(), file.size()), learnedModel::Attached);
  const double all = 2 * log3 / (static_cast<double>(features) + 1);
  EXPECT_NEAR(counts.score(msg(0, {22})), 2.75 * log3 / 2, 1e-12);
  EXPECT_NEAR(counts.score(msg(0, {11})), -2.75 * log3 / 2, 1e-12);
  EXPECT_NEAR(counts.score(msg(0, longer)), 0.75 * log3 / 31 + all, 1e-12);
  // Met in neither kind, it says nothing.
  EXPECT_NEAR(counts.score(msg(0, {33})), 0, 1e-12);
  const std::string before = asFormat5(file);
  learnedModel meanOfAll;
  ASSERT_EQ(meanOfAll.attach(before.data(), before.size()),
            learnedModel::Attached);
  EXPECT_NEAR(meanOfAll.score(msg(0, {22})), 3 * log3 / 2, 1e-12);
  EXPECT_NEAR(meanOfAll.score(msg(0, longer)),
              3 * log3 / (static_cast<double>(features) + 1), 1e-12);
  // Taken back past nothing: a kind learned once and forgotten counts no
  // message, and the evidence is silent.
  EXPECT_TRUE(m.forget(msg(2, {22}), true));
  EXPECT_EQ(m.countedMessages(true), 0u);
}

// A model of the format before keeps the evidence its weights were learned
// beside: trained, cleared of a kind or not, it is written back in that
// format, and reads back the same; a new model is written in this one.
TEST(learnedModel, aModelOfTheFormatBeforeKeepsItsEvidence) {
  learnedModel fresh;
  trainMany(fresh, 0, 300);
  const std::string file = bytesOf(fresh);
  EXPECT_EQ(file[19], 6);
  const std::string old = asFormat5(file);
  learnedModel m;
  reload(m, old);
  EXPECT_NE(scoresOf(m), scoresOf(fresh));
  EXPECT_TRUE(sameBytes(bytesOf(m), old));
  trainMany(m, 300, 320);
  m.forgetLabel(true);
  trainMany(m, 320, 330);
  const std::string written = bytesOf(m);
  EXPECT_EQ(written[19], 5);
  learnedModel again;
  reload(again, written);
  EXPECT_EQ(scoresOf(again), scoresOf(m));
}

// A file of the format before counts scores as it did, without evidence;
// loading its state counts the messages it keeps, and what it writes then
// reads back the same.
TEST(learnedModel, aFileWithoutCountsCountsItsKeptMessages) {
  std::ifstream in(CHAFFSIFT_FIXTURES "/version3Model.bin", std::ios::binary);
  const std::string old((std::istreambuf_iterator<char>(in)),
                        std::istreambuf_iterator<char>());
  learnedModel m;
  ASSERT_EQ(m.attach(old.data(), old.size()), learnedModel::Attached);
  EXPECT_EQ(m.countedMessages(false), 0u);
  EXPECT_EQ(m.learnedCount(false), 1u);
  EXPECT_EQ(m.learnedCount(true), 1u);
  ASSERT_TRUE(m.loadState());
  EXPECT_EQ(m.countedMessages(false), 1u);
  EXPECT_EQ(m.countedMessages(true), 1u);
  const std::string written = bytesOf(m);
  learnedModel again;
  reload(again, written);
  EXPECT_EQ(scoresOf(again), scoresOf(m));
  EXPECT_TRUE(sameBytes(bytesOf(again), bytesOf(m)));
}

// Tokens in the order met give a feature each and one for each neighbouring
// pair; sorted hashes, as the first formats kept them, tokens alone.
TEST(learnedModel, featuresAreTokensAndNeighbouringPairs) {
  const auto ordered = learnedModel::featureSlots({7, 8, 9}, true);
  const auto alone = learnedModel::featureSlots({7, 8, 9}, false);
  EXPECT_EQ(alone.size(), 3u);
  EXPECT_EQ(ordered.size(), 5u);
  for (std::uint32_t s : alone) {
    EXPECT_TRUE(std::binary_search(ordered.begin(), ordered.end(), s));
  }
  EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end()));
  // Order matters for pairs, repeats do not.
  EXPECT_NE(learnedModel::featureSlots({9, 8, 7}, true), ordered);
  EXPECT_EQ(learnedModel::featureSlots({7, 7}, false).size(), 1u);
  for (std::uint32_t s : ordered) {
    EXPECT_LT(s, 1u << learnedModel::tableBits);
  }
  // Past the first maxTokens tokens nothing counts.
  std::vector<std::uint32_t> many(learnedModel::maxTokens + 100);
  for (std::size_t i = 0; i < many.size(); i++) {
    many[i] = static_cast<std::uint32_t>(7 * i + 1);
  }
  const std::vector<std::uint32_t> first(
      many.begin(), many.begin() + learnedModel::maxTokens);
  EXPECT_EQ(learnedModel::featureSlots(many, true),
            learnedModel::featureSlots(first, true));
}

// One junk message of one token, nothing else: two steps of
// 0.02 x (1 - p), the bias taking a tenth of each.
TEST(learnedModel, oneJunkMessageLearnsByTheStepRule) {
  learnedModel m;
  m.train(msg(1, {42}), true);
  float w = 0;
  double b = 0;
  for (int pass = 0; pass < 2; pass++) {
    const double g = 0.02 * (1 - 1 / (1 + std::exp(-(b + w))));
    b += 0.1 * g;
    w += static_cast<float>(g);
  }
  EXPECT_NEAR(m.score(msg(0, {42})), b + w, 1e-12);
  EXPECT_NEAR(m.score(msg(0, {})), b, 1e-12);
  EXPECT_EQ(m.weightCount(), 1u);
  EXPECT_EQ(m.learnedCount(true), 1u);
  EXPECT_EQ(m.learnedCount(false), 0u);
  learnedModel empty;
  EXPECT_EQ(empty.junkProbability(msg(0, {1, 2})), 0.5);
}

TEST(learnedModel, scoresTheLabelsItWasTrainedOn) {
  learnedModel m;
  for (int round = 0; round < 20; round++) {
    for (const sample& s : samples) {
      m.train(
          msg(s.identity + 1000 * static_cast<std::uint64_t>(round), s.hashes),
          s.isJunk);
    }
  }
  for (const sample& s : samples) {
    EXPECT_EQ(m.junkProbability(msg(0, s.hashes)) > 0.5, s.isJunk)
        << s.identity;
  }
}

// Everything a later training depends on is in the file: training in one
// run or one message per run, written and read back between, gives the
// same bytes, also once the rings are full and the window has moved on.
TEST(learnedModel, oneRunAndOneRunPerMessageGiveTheSameFile) {
  learnedModel oneRun;
  trainMany(oneRun, 1, 4400);
  std::string file;
  {
    learnedModel bulk;
    trainMany(bulk, 1, 4300);
    file = bytesOf(bulk);
  }
  for (std::uint64_t i = 4300; i < 4400; i++) {
    learnedModel step;
    reload(step, file);
    trainMany(step, i, i + 1);
    file = bytesOf(step);
  }
  EXPECT_TRUE(sameBytes(file, bytesOf(oneRun)));
  learnedModel scoring;
  ASSERT_EQ(scoring.attach(file.data(), file.size()), learnedModel::Attached);
  EXPECT_EQ(scoresOf(scoring), scoresOf(oneRun));
  EXPECT_EQ(scoring.learnedCount(), 4399u);
}

// Inside the window a training is taken back exactly: the model is the one
// that never learned it, to the byte; a message learned again under the
// other label is as if only learned that way, and under the same label
// changes nothing.
TEST(learnedModel, takingBackInsideTheWindowEqualsNeverLearning) {
  // Fewer trainings than the window holds, so that its length is the same.
  const std::vector<sample> first(samples.begin(), samples.begin() + 4);
  learnedModel onlyFirst;
  trainMany(onlyFirst, 1, 100);
  trainAll(onlyFirst, first);

  learnedModel both;
  trainMany(both, 1, 100);
  trainAll(both, samples);
  const std::string beforeAgain = bytesOf(both);
  both.train(msg(606, {5, 7}), true);
  EXPECT_TRUE(sameBytes(bytesOf(both), beforeAgain));
  EXPECT_FALSE(both.forget(msg(505, {1, 3}), true));  // learned as mail
  EXPECT_TRUE(both.forget(msg(505, {1, 3}), false));
  EXPECT_TRUE(both.forget(msg(606, {5, 7}), true));
  EXPECT_TRUE(sameBytes(bytesOf(both), bytesOf(onlyFirst)));

  // A training in the middle, taken back after a trip through the file.
  learnedModel middle;
  trainMany(middle, 1, 100);
  trainAll(middle,
           {samples[0], samples[1], samples[4], samples[2], samples[3]});
  const std::string middleFile = bytesOf(middle);
  learnedModel reread;
  reload(reread, middleFile);
  EXPECT_TRUE(reread.forget(msg(505, {1, 3}), false));
  EXPECT_TRUE(sameBytes(bytesOf(reread), bytesOf(onlyFirst)));

  // Relabelled: 101 corrected to junk.
  learnedModel relabelled;
  trainMany(relabelled, 1, 100);
  trainAll(relabelled, first);
  relabelled.train(msg(101, {1, 2, 3}), true);
  learnedModel asJunk;
  trainMany(asJunk, 1, 100);
  trainAll(asJunk, {samples[1], samples[2], samples[3]});
  asJunk.train(msg(101, {1, 2, 3}), true);
  EXPECT_TRUE(sameBytes(bytesOf(relabelled), bytesOf(asJunk)));
}

// Past the window a message cannot be taken back exactly: its count goes,
// it is no longer revisited, and the window starts afresh. A message
// learned again under the other label is corrected all the same.
TEST(learnedModel, pastTheWindowCountsGoAndCorrectionsStillWin) {
  // Read back from its file, as a run that undoes finds it.
  learnedModel trained;
  trained.train(msg(7, {70, 71, 72}), true);
  trainMany(trained, 1000, 1000 + learnedModel::windowLength + 10);
  const std::string file = bytesOf(trained);
  learnedModel m;
  reload(m, file);
  const std::uint64_t junkBefore = m.learnedCount(true);
  const std::uint64_t last = 1000 + learnedModel::windowLength + 9;
  EXPECT_FALSE(m.forget(msg(7, {70, 71, 72}), true));
  EXPECT_EQ(m.learnedCount(true), junkBefore - 1);
  // Neither kept nor in the window: a second undo finds nothing to take
  // back, and the last training can no longer be taken back exactly.
  EXPECT_FALSE(m.forget(msg(7, {70, 71, 72}), true));
  EXPECT_FALSE(m.forget(
      msg(last, {1000, 1000 + 1 + last % 50, static_cast<std::uint32_t>(last)}),
      last % 3 == 0));

  // Message 8, learned as junk long ago and still kept, corrected to mail.
  learnedModel corrected;
  corrected.train(msg(8, {80, 81, 82}), true);
  trainMany(corrected, 1000, 1000 + learnedModel::windowLength + 10);
  ASSERT_GT(corrected.junkProbability(msg(0, {80, 81, 82})), 0.5);
  const std::uint64_t mailBefore = corrected.learnedCount(false);
  const std::uint64_t junkCorrectedBefore = corrected.learnedCount(true);
  corrected.train(msg(8, {80, 81, 82}), false);
  EXPECT_LT(corrected.junkProbability(msg(0, {80, 81, 82})), 0.5);
  EXPECT_EQ(corrected.learnedCount(false), mailBefore + 1);
  EXPECT_EQ(corrected.learnedCount(true), junkCorrectedBefore - 1);
}

// Clearing one kind leaves the model of the other kind's recent messages,
// learned again in their order.
TEST(learnedModel, clearingOneKindKeepsTheOther) {
  learnedModel m;
  trainAll(m, samples);
  m.forgetLabel(true);
  EXPECT_EQ(m.learnedCount(true), 0u);
  EXPECT_EQ(m.learnedCount(false), 3u);
  learnedModel mailOnly;
  trainAll(mailOnly, {samples[0], samples[2], samples[4]});
  EXPECT_TRUE(sameBytes(bytesOf(m), bytesOf(mailOnly)));
}

// The model stays bounded however much it learns: its table never grows,
// and it keeps a bounded number of messages.
TEST(learnedModel, sizeIsBoundedWhateverItLearns) {
  learnedModel small;
  trainMany(small, 1, 5000);
  learnedModel large;
  trainMany(large, 1, 12000);
  const std::size_t a = bytesOf(small).size();
  const std::size_t b = bytesOf(large).size();
  // The same shape of messages, rings and window full in both: only what
  // the window's trainings changed may differ.
  EXPECT_LT(b, a + a / 50);
  EXPECT_EQ(large.learnedCount(), 11999u);
  // A huge message is kept by its first tokens alone (twice: in its ring
  // and in the window).
  std::vector<std::uint32_t> huge(100000);
  for (std::size_t i = 0; i < huge.size(); i++) {
    huge[i] = static_cast<std::uint32_t>(i + 1);
  }
  const std::size_t before = bytesOf(large).size();
  large.train(msg(999999, huge), true);
  EXPECT_LT(bytesOf(large).size(),
            before + 2 * 4 * learnedModel::maxTokens + 8 * 2 * 4 * 1024 + 64);
}

TEST(learnedModel, attachRefusesWhatIsNotAModel) {
  learnedModel good;
  trainAll(good, samples);
  const std::string file = bytesOf(good);
  std::string laterVersion = file;
  laterVersion[19] = 7;
  std::string noVersion = file;
  noVersion[19] = 0;
  std::string otherTable = file;
  otherTable[23] = 20;
  ASSERT_FALSE(learnedModel::sealChecksums(otherTable));
  std::string tooManyKept = file;
  tooManyKept[48] = 1;  // mail messages kept: 2^24 + 3
  ASSERT_TRUE(learnedModel::sealChecksums(tooManyKept));
  std::string nanBias = file;
  for (int i = 24; i < 32; i++) {
    nanBias[static_cast<std::size_t>(i)] = '\xFF';
  }
  ASSERT_TRUE(learnedModel::sealChecksums(nanBias));
  std::string nanWeight = file;
  nanWeight[headerBytes] = '\x7F';
  nanWeight[headerBytes + 1] = '\xC0';
  ASSERT_TRUE(learnedModel::sealChecksums(nanWeight));
  const std::string oldNanWeight = asFormat4(nanWeight);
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
      {file.substr(0, 18), learnedModel::Damaged, "cut in the version"},
      {file.substr(0, 40), learnedModel::Damaged, "cut in the header"},
      {laterVersion, learnedModel::UnsupportedVersion, "a later format"},
      {noVersion, learnedModel::UnsupportedVersion, "version 0"},
      {file.substr(0, file.size() - 1), learnedModel::Damaged, "cut short"},
      {file + '\0', learnedModel::Damaged, "a byte too many"},
      {otherTable, learnedModel::Damaged, "a table of another size"},
      {tooManyKept, learnedModel::Damaged, "more kept than the bound"},
      {nanBias, learnedModel::Damaged, "bias not a number"},
      {oldNanWeight, learnedModel::Damaged, "weight not a number, format 4"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    learnedModel m;
    m.train(msg(9, {9}), true);
    EXPECT_EQ(m.attach(r.bytes.data(), r.bytes.size()), r.want);
    EXPECT_EQ(m.learnedCount(), 1u);  // left as it was
  }
  learnedModel m;
  reload(m, file);
  EXPECT_TRUE(sameBytes(bytesOf(m), file));
  std::string sealed = file;
  EXPECT_TRUE(learnedModel::sealChecksums(sealed));
  EXPECT_EQ(sealed, file);
  // A weight that is not a number, behind its block's checksum, is known
  // when read: counting the weights reads them all, and the state does not
  // load.
  learnedModel nan;
  ASSERT_EQ(nan.attach(nanWeight.data(), nanWeight.size()),
            learnedModel::Attached);
  EXPECT_FALSE(nan.tableDamaged());
  (void)nan.weightCount();
  EXPECT_TRUE(nan.tableDamaged());
  ASSERT_EQ(nan.attach(nanWeight.data(), nanWeight.size()),
            learnedModel::Attached);
  EXPECT_FALSE(nan.loadState());
}

// A file of format 4, with one checksum of its whole table, scores as the
// same model of format 5 does, and writes it back as format 5.
TEST(learnedModel, aFileOfTheFormatBeforeReadsTheSame) {
  learnedModel fresh;
  trainMany(fresh, 0, 300);
  const std::string file = asFormat5(bytesOf(fresh));
  learnedModel good;
  reload(good, file);
  const std::string old = asFormat4(file);
  learnedModel m;
  ASSERT_EQ(m.attach(old.data(), old.size()), learnedModel::Attached);
  EXPECT_EQ(scoresOf(m), scoresOf(good));
  ASSERT_TRUE(m.loadState());
  EXPECT_TRUE(sameBytes(bytesOf(m), file));
}

// No single flipped bit passes unnoticed: the header's and the block
// checksums' are refused when attached; the table's when a score reads
// its block (until then scores are exact) and when the state is loaded;
// those of the kept messages and the window, which scoring never reads,
// when the state is loaded, and until then the scores are exact. Every bit
// of the header and of the first kept message, and a sample of the rest,
// stand for all of them.
TEST(learnedModel, everyFlippedBitIsRefused) {
  learnedModel good;
  trainAll(good, samples);
  const std::string file = bytesOf(good);
  const std::string want = scoresOf(good);
  const std::size_t tableEnd = headerBytes + tableBytes;
  std::vector<std::size_t> bits;
  for (std::size_t bit = 0; bit < 8 * headerBytes; bit++) {
    bits.push_back(bit);
  }
  for (std::size_t bit = 8 * headerBytes; bit < 8 * restAt; bit += 65537) {
    bits.push_back(bit);
  }
  // The blocks the samples' scores read: each is caught by them.
  for (const std::uint32_t slot : learnedModel::featureSlots({1, 2, 3}, true)) {
    bits.push_back(8 * (headerBytes + 4 * std::size_t{slot}) + 3);
  }
  for (std::size_t bit = 8 * restAt; bit < 8 * file.size();
       bit += bit < 8 * (restAt + 25) ? 1 : 61) {
    bits.push_back(bit);
  }
  std::size_t caughtByScores = 0;
  for (std::size_t bit : bits) {
    SCOPED_TRACE(bit);
    std::string flipped = file;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    learnedModel m;
    if (m.attach(flipped.data(), flipped.size()) != learnedModel::Attached) {
      EXPECT_TRUE(bit / 8 < headerBytes || bit / 8 >= tableEnd);
      EXPECT_LT(bit / 8, restAt);
      continue;
    }
    EXPECT_TRUE((bit / 8 >= headerBytes && bit / 8 < tableEnd) ||
                bit / 8 >= restAt);
    const std::string scores = scoresOf(m);
    if (m.tableDamaged()) {
      EXPECT_LT(bit / 8, tableEnd);
      caughtByScores++;
    } else {
      EXPECT_EQ(scores, want);
    }
    EXPECT_FALSE(m.loadState());
    EXPECT_TRUE(m.statePending());
  }
  EXPECT_GE(caughtByScores, 3u);
}

// Behind a matching checksum the kept messages must still be what training
// writes: each damage below is sealed, and refused when the state loads.
TEST(learnedModel, keptMessagesAreCheckedBehindTheirChecksum) {
  learnedModel good;
  trainAll(good, samples);
  const std::string file = bytesOf(good);
  const std::size_t rest = restAt;
  // The first kept message: identity, order flag, 3 hashes.
  struct row {
    std::size_t at;
    std::string bytes;
    const char* why;
  };
  const row rows[] = {
      {rest + 8, "\x02", "an order flag neither 0 nor 1"},
      {rest + 9, "\x09", "a hash count past the end"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string damaged = file;
    damaged.replace(r.at, r.bytes.size(), r.bytes);
    ASSERT_TRUE(learnedModel::sealChecksums(damaged));
    learnedModel m;
    ASSERT_EQ(m.attach(damaged.data(), damaged.size()), learnedModel::Attached);
    EXPECT_FALSE(m.loadState());
  }
}

// The file under a mapping can change after the checks; scoring still
// ends, with some score.
TEST(learnedModel, scoringSurvivesATableChangedAfterAttach) {
  learnedModel good;
  trainAll(good, samples);
  std::string file = bytesOf(good);
  learnedModel m;
  ASSERT_EQ(m.attach(file.data(), file.size()), learnedModel::Attached);
  for (std::size_t at = headerBytes; at < headerBytes + 4096; at++) {
    file[at] = '\x7F';
  }
  (void)m.score(msg(0, {1, 2, 3}));
}

}  // namespace chaffsift
