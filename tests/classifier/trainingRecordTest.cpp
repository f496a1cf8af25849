#include "classifier/trainingRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace chaffsift {

namespace {

constexpr auto Mail = dictionaryWord::Mail;
constexpr auto Junk = dictionaryWord::Junk;

const fileBinding store{1, 2, 3, 4};

}  // namespace

TEST(trainingRecord, countsEachMessageUnderItsLabel) {
  trainingRecord r;
  r.learned(7, Junk);
  r.learned(7, Junk);
  r.learned(9, Mail);
  EXPECT_EQ(r.times(7, Junk), 2u);
  EXPECT_EQ(r.times(7, Mail), 0u);
  // Taking back what was never learned under the label takes nothing.
  EXPECT_EQ(r.forgotten(7, Mail), 0u);
  EXPECT_EQ(r.forgotten(8, Junk), 0u);
  EXPECT_EQ(r.forgotten(7, Junk, 5), 2u);
  EXPECT_EQ(r.times(7, Junk), 0u);
  EXPECT_EQ(r.size(), 1u) << "a message learned no more is not kept";
}

TEST(trainingRecord, stepsAppliedAtOnceLeaveWhatTheyLeaveOneByOne) {
  // Messages met before and new ones, learned, undone past zero, learned
  // again, emptied: the same record and file either way.
  trainingRecord base;
  for (std::uint64_t id = 0; id < 40; id += 3) {
    base.learned(id * 1000, id % 2 ? Junk : Mail,
                 static_cast<std::uint32_t>(1 + id % 3));
  }
  std::vector<trainingRecord::step> steps;
  std::uint64_t x = 12345;
  for (int i = 0; i < 400; i++) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t id = ((x >> 33) % 45) * 1000;
    steps.push_back({id, (x >> 20) % 2 ? Junk : Mail,
                     static_cast<std::uint32_t>((x >> 24) % 3),
                     (x >> 28) % 5 < 2});
  }
  trainingRecord oneByOne = base;
  for (const trainingRecord::step& s : steps) {
    if (s.forgetting) {
      oneByOne.forgotten(s.identity, s.label, s.count);
    } else {
      oneByOne.learned(s.identity, s.label, s.count);
    }
  }
  trainingRecord atOnce = base;
  atOnce.apply(steps);
  EXPECT_EQ(atOnce.encode(store), oneByOne.encode(store));
  EXPECT_LT(atOnce.size(), 45u) << "some messages were emptied";
  EXPECT_GT(atOnce.size(), base.size()) << "some new ones were added";
}

// A record read from its file is looked up in the file's bytes until a
// change needs every entry: whatever is asked and done, it answers and
// writes what the same record built in memory does.
TEST(trainingRecord, aRecordReadFromItsFileActsAsOneBuiltInMemory) {
  trainingRecord built;
  for (std::uint64_t id = 0; id < 60; id += 2) {
    built.learned(id * 7, id % 4 == 0 ? Junk : Mail,
                  static_cast<std::uint32_t>(1 + id % 3));
  }
  trainingRecord read;
  ASSERT_TRUE(trainingRecord::decode(built.encode(store), store, read));
  const auto same = [&] {
    for (std::uint64_t id = 0; id < 70 * 7; id++) {
      ASSERT_EQ(read.times(id, Junk), built.times(id, Junk)) << id;
      ASSERT_EQ(read.times(id, Mail), built.times(id, Mail)) << id;
    }
    EXPECT_EQ(read.size(), built.size());
    EXPECT_EQ(read.encode(store), built.encode(store));
  };
  same();
  std::uint64_t x = 99;
  std::vector<trainingRecord::step> steps;
  for (int i = 0; i < 300; i++) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t id = ((x >> 33) % 70) * 7;
    const auto label = (x >> 20) % 2 ? Junk : Mail;
    const auto count = static_cast<std::uint32_t>((x >> 24) % 3);
    if (i % 3 == 0) {
      steps.push_back({id, label, count, (x >> 28) % 2 == 0});
    } else if ((x >> 28) % 2 == 0) {
      EXPECT_EQ(read.forgotten(id, label, count),
                built.forgotten(id, label, count));
    } else {
      read.learned(id, label, count);
      built.learned(id, label, count);
    }
  }
  read.apply(steps);
  built.apply(steps);
  same();
  // Changes that take every entry: merging another record, clearing.
  trainingRecord other;
  other.learned(7, Junk);
  other.learned(1000003, Mail);
  trainingRecord otherRead;
  ASSERT_TRUE(trainingRecord::decode(other.encode(store), store, otherRead));
  read.merge(otherRead);
  built.merge(other);
  same();
  read.forgetLabel(Junk);
  built.forgetLabel(Junk);
  same();
}

TEST(trainingRecord, aLabelStaysCompleteOnlyWhereEveryStoreMergedKnowsIt) {
  trainingRecord a, b, none;
  a.learned(1, Junk);
  b.learned(1, Junk);
  b.learned(2, Mail);
  a.merge(b);
  EXPECT_TRUE(a.complete(Junk) && a.complete(Mail));
  EXPECT_EQ(a.times(1, Junk), 2u);
  EXPECT_EQ(a.times(2, Mail), 1u);

  none.lose();
  a.merge(none);
  EXPECT_FALSE(a.complete(Junk) || a.complete(Mail));
  EXPECT_EQ(a.size(), 0u);
  // Nothing is noted while no label is known.
  a.learned(3, Junk);
  EXPECT_EQ(a.size(), 0u);

  // Clearing a label leaves nothing unknown under it.
  a.forgetLabel(Junk);
  EXPECT_TRUE(a.complete(Junk));
  EXPECT_FALSE(a.complete(Mail));
  a.forgetLabel(Mail);
  EXPECT_TRUE(a.complete(Mail));

  // A record given up for merging, into an empty one or not, adds up the
  // same as one kept.
  for (const bool emptyFirst : {true, false}) {
    trainingRecord kept, given;
    if (!emptyFirst) {
      kept.learned(1, Junk);
      given.learned(1, Junk);
    }
    trainingRecord partial;
    partial.lose();
    partial.merge(trainingRecord());  // still unknown
    kept.merge(b);
    given.merge(trainingRecord(b));
    EXPECT_EQ(given.encode(store), kept.encode(store));
    kept.merge(partial);
    given.merge(std::move(partial));
    EXPECT_EQ(given.encode(store), kept.encode(store));
  }
}

TEST(trainingRecord, clearingALabelKeepsTheOther) {
  trainingRecord r;
  r.learned(1, Junk);
  r.learned(1, Mail);
  r.learned(2, Junk);
  r.forgetLabel(Junk);
  EXPECT_EQ(r.times(1, Mail), 1u);
  EXPECT_EQ(r.times(1, Junk), 0u);
  EXPECT_EQ(r.size(), 1u);
}

TEST(trainingRecord, fileReadsBackOnlyWholeAndForItsOwnStore) {
  trainingRecord r;
  r.learned(0xFEDCBA9876543210u, Junk, 3);
  r.learned(5, Mail);
  r.forgetLabel(Mail);
  r.learned(5, Mail);
  const std::string bytes = r.encode(store);
  // magic 8, binding 32, flags 1, count 8, two entries of 16, checksum 4
  ASSERT_EQ(bytes.size(), 8u + 32 + 1 + 8 + 2 * 16 + 4);

  trainingRecord back;
  back.lose();
  ASSERT_TRUE(trainingRecord::decode(bytes, store, back));
  EXPECT_EQ(back.encode(store), bytes);
  EXPECT_EQ(back.times(0xFEDCBA9876543210u, Junk), 3u);

  trainingRecord untouched;
  EXPECT_FALSE(
      trainingRecord::decode(bytes, fileBinding{1, 2, 3, 5}, untouched))
      << "a record of another version of the store";
  for (std::size_t i = 0; i < bytes.size(); i++) {
    std::string damaged = bytes;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
    EXPECT_FALSE(trainingRecord::decode(damaged, store, untouched))
        << "byte " << i << " flipped";
    EXPECT_FALSE(trainingRecord::decode(bytes.substr(0, i), store, untouched))
        << "cut at " << i;
  }
  EXPECT_EQ(untouched.size(), 0u);
  EXPECT_TRUE(untouched.complete(Junk));
}

}  // namespace chaffsift
