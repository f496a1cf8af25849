#include "dictionary/dictionaryIndex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/recordLayout.h"
#include "platform/mappedFile.h"
#include "support/fileText.h"
#include "support/scratchFolder.h"

namespace chaffsift {
namespace {

using plainMap = std::map<std::string, std::uint32_t>;

void writeBytes(const std::filesystem::path& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class dictionaryIndexTest : public scratchFolder {
 protected:
  void SetUp() override {
    scratchFolder::SetUp();
    name = (folder / "D").string();
  }
  // A dictionary file of n random words (junk count = a number of each)
  // and its counts 7 and 9; the words in want.
  static std::string dictionaryBytes(unsigned seed, int n, plainMap& want) {
    std::mt19937 random(seed);
    dictionary d;
    want.clear();
    for (int i = 0; i < n; i++) {
      std::string text;
      const int length = 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < length; k++) {
        text += static_cast<char>('a' + random() % 6);
      }
      const auto junk = static_cast<std::uint32_t>(random() % 1000);
      if (want.emplace(text, junk).second) {
        d.include(dictionaryWord(text, 1, junk, 0.5));
      }
    }
    d.messageCount[dictionaryWord::Mail] = 7;
    d.messageCount[dictionaryWord::Junk] = 9;
    std::ostringstream os;
    d.exportToBinaryFile(os);
    return os.str();
  }
  void writeIndex() const {
    writeBytes(dictionaryIndex::nameFor(name),
               dictionaryIndex::contentsFor(name).view());
  }
  // Reads the dictionary as a run does: through its index when it has one
  // that fits, else whole. True when the index served.
  bool readAsARun(dictionary& d) const {
    if (d.importIndexedBinaryFile(name)) {
      return true;
    }
    std::ifstream in(name, std::ios::binary);
    EXPECT_EQ(d.importFromBinaryFile(in), dictionary::ImportComplete);
    return false;
  }
  // Every word of want is found with its counts, and neighbours are not.
  static void expectAnswers(const dictionary& d, const plainMap& want) {
    EXPECT_EQ(d.messageCount[dictionaryWord::Mail], 7u);
    EXPECT_EQ(d.messageCount[dictionaryWord::Junk], 9u);
    EXPECT_EQ(d.size(), want.size());
    for (const auto& [text, junk] : want) {
      const dictionaryWord* found = d.find(text);
      ASSERT_NE(found, nullptr) << text;
      EXPECT_EQ(found->text, text);
      EXPECT_EQ(found->occurrences[dictionaryWord::Junk], junk) << text;
      EXPECT_EQ(d.find(text + "z"), nullptr) << text;
    }
    EXPECT_EQ(d.find(""), nullptr);
    EXPECT_EQ(d.find("zz"), nullptr);
  }
  std::string name;
};

TEST_F(dictionaryIndexTest, lookupsThroughTheIndexAgreeWithAPlainMap) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    plainMap want;
    writeBytes(name, dictionaryBytes(seed, 300 * static_cast<int>(seed), want));
    writeIndex();
    dictionary d;
    ASSERT_TRUE(readAsARun(d));
    expectAnswers(d, want);
    // A walk and a change after lookups see every word of the file.
    std::string walked;
    for (const dictionaryWord& w : d) {
      walked += w.text + ' ';
    }
    std::string expected;
    for (const auto& entry : want) {
      expected += entry.first + ' ';
    }
    EXPECT_EQ(walked, expected);
    d.add(dictionaryWord(want.begin()->first), dictionaryWord::Junk);
    EXPECT_EQ(d.find(want.begin()->first)->occurrences[dictionaryWord::Junk],
              want.begin()->second + 1);
    EXPECT_EQ(d.size(), want.size());
  }
}

// Tokens that differ in their last letters only ("price1", "price2", ...)
// are most of a real vocabulary. Their probes must start apart: the
// version before started them side by side, and its runs of full slots
// grew to thousands, so that a lookup read several buckets. Its files are
// still read, with the same answers.
TEST_F(dictionaryIndexTest, wordsThatDifferInTheirLastLettersStartApart) {
  dictionary d;
  plainMap want;
  for (const char* stem : {"price", "http", "click", "x-mailer", "2002"}) {
    for (int i = 0; i < 4000; i++) {
      const std::string text = stem + std::to_string(i);
      want.emplace(text, static_cast<std::uint32_t>(i));
      d.include(dictionaryWord(text, 1, static_cast<std::uint32_t>(i), 0.5));
    }
  }
  d.messageCount[dictionaryWord::Mail] = 7;
  d.messageCount[dictionaryWord::Junk] = 9;
  std::ostringstream os;
  d.exportToBinaryFile(os);
  writeBytes(name, os.str());
  // The longest run of full slots, across buckets.
  const auto longestRun = [](std::string_view idx) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t bucket = 512; bucket < idx.size(); bucket += 512) {
      for (std::size_t slot = 0; slot < 63; slot++) {
        const std::string_view bytes = idx.substr(bucket + 8 * slot, 8);
        run = bytes == std::string_view("\0\0\0\0\0\0\0\0", 8) ? 0 : run + 1;
        longest = std::max(longest, run);
      }
    }
    return longest;
  };
  const dictionaryIndex::contents now = dictionaryIndex::contentsFor(name);
  const dictionaryIndex::contents before =
      dictionaryIndex::contentsFor(name, 3);
  ASSERT_FALSE(now.empty());
  ASSERT_FALSE(before.empty());
  // Half full with 63 slots a bucket: a run past two buckets is a sign of
  // probes that cluster.
  EXPECT_LT(longestRun(now.view()), 126u);
  EXPECT_GT(longestRun(before.view()), 1000u) << "the fault this guards";
  for (const dictionaryIndex::contents* index : {&now, &before}) {
    SCOPED_TRACE(index == &now ? "this version" : "version 3");
    writeBytes(dictionaryIndex::nameFor(name), index->view());
    dictionary read;
    ASSERT_TRUE(readAsARun(read));
    expectAnswers(read, want);
  }
}

// The index itself, below the store (which soon stops asking it when
// lookups are many): every word found at its record, nothing else found,
// and a damaged bucket reported instead of answered from.
TEST_F(dictionaryIndexTest, theIndexAloneFindsEveryRecordAndReportsDamage) {
  const auto lookUpAll = [this](const plainMap& want, bool& damaged) {
    mappedFile dictionaryFile;
    dictionaryIndex index;
    EXPECT_TRUE(dictionaryFile.open(name));
    EXPECT_TRUE(index.open(name, dictionaryFile));
    const std::string bytes = fileText(name);
    char record[recordLayout::maxSize];
    damaged = false;
    for (const auto& [text, junk] : want) {
      const std::size_t at =
          index.locate(text, dictionaryFile, record, damaged);
      if (damaged) {
        EXPECT_EQ(at, dictionaryIndex::npos);
        return;
      }
      ASSERT_NE(at, dictionaryIndex::npos) << text;
      EXPECT_EQ(recordLayout::text(bytes.data() + at), text);
      EXPECT_EQ(recordLayout::text(record), text);
      const std::size_t missing =
          index.locate(text + "z", dictionaryFile, record, damaged);
      EXPECT_EQ(missing, dictionaryIndex::npos);
      if (damaged) {
        return;
      }
    }
  };
  for (const unsigned seed : {7u, 8u}) {
    SCOPED_TRACE(seed);
    plainMap want;
    writeBytes(name, dictionaryBytes(seed, 3000, want));
    writeIndex();
    bool damaged = true;
    lookUpAll(want, damaged);
    EXPECT_FALSE(damaged);
    // One byte of a slot of the fourth bucket (after the header block).
    std::string idx = fileText(dictionaryIndex::nameFor(name));
    idx[512 * 4 + 8 * 5 + 2] ^= 0x10;
    writeBytes(dictionaryIndex::nameFor(name), idx);
    lookUpAll(want, damaged);
    EXPECT_TRUE(damaged);
  }
}

// Many lookups at once give locate's answers: each word at its record,
// each missing neighbour missing, whatever they decide; and they decide
// nearly all, or the reads they save are not saved. A damaged bucket, or a
// dictionary cut short, decides nothing.
TEST_F(dictionaryIndexTest, manyLookupsAtOnceAnswerAsOneAtATime) {
  for (const unsigned seed : {7u, 8u}) {
    SCOPED_TRACE(seed);
    plainMap want;
    writeBytes(name, dictionaryBytes(seed, 3000, want));
    writeIndex();
    std::vector<std::string> asked;
    for (const auto& entry : want) {
      asked.push_back(entry.first);
      asked.push_back(entry.first + "z");
    }
    asked.emplace_back("");
    const std::vector<std::string_view> texts(asked.begin(), asked.end());
    const auto lookUp = [&](bool whole) {
      mappedFile dictionaryFile;
      dictionaryIndex index;
      EXPECT_TRUE(dictionaryFile.open(name));
      EXPECT_TRUE(index.open(name, dictionaryFile));
      std::vector<dictionaryIndex::answer> answers;
      std::string records;
      const bool read =
          index.locateMany(texts, dictionaryFile, answers, records);
      EXPECT_EQ(answers.size(), texts.size());
      if (!whole) {
        return read;
      }
      std::size_t decided = 0;
      for (std::size_t i = 0; i < texts.size(); i++) {
        SCOPED_TRACE(asked[i]);
        char record[recordLayout::maxSize];
        bool damaged = false;
        const std::size_t at =
            index.locate(texts[i], dictionaryFile, record, damaged);
        EXPECT_FALSE(damaged);
        if (!answers[i].decided) {
          continue;
        }
        decided++;
        EXPECT_EQ(answers[i].at, at);
        if (at != dictionaryIndex::npos) {
          EXPECT_EQ(recordLayout::text(records.data() + answers[i].recordAt),
                    texts[i]);
        }
      }
      EXPECT_GT(decided, texts.size() * 9 / 10);
      return read;
    };
    EXPECT_TRUE(lookUp(true));
    std::string idx = fileText(dictionaryIndex::nameFor(name));
    idx[512 * 4 + 8 * 5 + 2] ^= 0x10;
    writeBytes(dictionaryIndex::nameFor(name), idx);
    EXPECT_FALSE(lookUp(false)) << "a damaged bucket";
    writeIndex();
    {
      mappedFile dictionaryFile;
      dictionaryIndex index;
      ASSERT_TRUE(dictionaryFile.open(name));
      ASSERT_TRUE(index.open(name, dictionaryFile));
      // Cut short in place under the open files: the records no longer
      // read.
      ASSERT_EQ(truncate(name.c_str(), 600), 0);
      std::vector<dictionaryIndex::answer> answers;
      std::string records;
      EXPECT_FALSE(index.locateMany(texts, dictionaryFile, answers, records));
      for (const dictionaryIndex::answer& a : answers) {
        EXPECT_FALSE(a.decided);
      }
    }
  }
}

// The store looks a message's words up ahead of their finds; the finds
// answer as without it, for words fetched or not, after the store has gone
// on to search its records in memory (past one lookup per 256 words), and
// for a word counted since.
TEST_F(dictionaryIndexTest, wordsFetchedAheadAnswerAsTheirFinds) {
  plainMap want;
  writeBytes(name, dictionaryBytes(5, 40000, want));
  writeIndex();
  ASSERT_GT(want.size(), 20u * 256);
  dictionary d;
  ASSERT_TRUE(readAsARun(d));
  std::vector<std::string> asked;
  for (auto at = want.begin(); asked.size() < 20; ++at) {
    asked.push_back(at->first);
    asked.push_back(at->first + "z");
  }
  d.prefetch(std::vector<std::string_view>(asked.begin(), asked.end()));
  expectAnswers(d, want);
  const std::string& counted = want.begin()->first;
  d.add(dictionaryWord(counted), dictionaryWord::Junk);
  EXPECT_EQ(d.find(counted)->occurrences[dictionaryWord::Junk],
            want.begin()->second + 1);
}

// A dictionary of one bucket: a probe that runs past its last slot goes on
// at its first, in the same bucket, where the word may be. Forty
// dictionaries of 28 words in 63 slots have many such probes.
TEST_F(dictionaryIndexTest, aProbeThatWrapsAroundItsOnlyBucketFindsTheWord) {
  for (unsigned seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    plainMap want;
    writeBytes(name, dictionaryBytes(seed, 28, want));
    writeIndex();
    ASSERT_EQ(fileText(dictionaryIndex::nameFor(name)).size(), 2u * 512)
        << "one bucket after the header";
    mappedFile dictionaryFile;
    dictionaryIndex index;
    ASSERT_TRUE(dictionaryFile.open(name));
    ASSERT_TRUE(index.open(name, dictionaryFile));
    char record[recordLayout::maxSize];
    for (const auto& entry : want) {
      bool damaged = false;
      const std::size_t at =
          index.locate(entry.first, dictionaryFile, record, damaged);
      EXPECT_FALSE(damaged) << entry.first;
      EXPECT_NE(at, dictionaryIndex::npos) << entry.first;
      EXPECT_EQ(
          index.locate(entry.first + "z", dictionaryFile, record, damaged),
          dictionaryIndex::npos);
      EXPECT_FALSE(damaged) << entry.first << "z";
    }
  }
}

// A dictionary cut short after the index was opened (in place, by another
// process): a word whose record is gone is reported as damage, never as
// missing, so the store stops asking the index.
TEST_F(dictionaryIndexTest, aRecordCutOffIsDamageNotAMissingWord) {
  plainMap want;
  writeBytes(name, dictionaryBytes(10, 2000, want));
  writeIndex();
  mappedFile dictionaryFile;
  dictionaryIndex index;
  ASSERT_TRUE(dictionaryFile.open(name));
  ASSERT_TRUE(index.open(name, dictionaryFile));
  std::filesystem::resize_file(name, dictionaryFile.size() / 2);
  char record[recordLayout::maxSize];
  bool damaged = false;
  for (const auto& entry : want) {
    const std::size_t at =
        index.locate(entry.first, dictionaryFile, record, damaged);
    if (damaged) {
      EXPECT_EQ(at, dictionaryIndex::npos);
      break;
    }
    EXPECT_NE(at, dictionaryIndex::npos) << entry.first;
  }
  EXPECT_TRUE(damaged) << "the words ascend: the last ones are cut off";
}

// Changes the last letter of a word to 'y' in place, where the index's
// samples of the file do not look (its first and last 4096 bytes and 64
// bytes at each 64th of its size), then sets the modification time back:
// the index would answer for the old words. Only the change time, which
// no caller can set, still shows the change.
void editOutsideTheSamples(const std::string& dict) {
  struct stat before {};
  ASSERT_EQ(stat(dict.c_str(), &before), 0);
  std::string bytes = fileText(dict);
  const std::size_t size = bytes.size();
  const auto sampled = [size](std::size_t at) {
    return at < 4096 || at >= size - 4096 ||
           (at % (size / 64) < 64 && at / (size / 64) < 64);
  };
  std::size_t at = 0;
  std::size_t length = 0;
  for (; (length = recordLayout::sizeAt(bytes.data(), size, at)) != 0;
       at += length) {
    const std::size_t last = at + recordLayout::textLength(&bytes[at]);
    if (!sampled(last) && bytes[at] > 0 && at > 0) {
      bytes[last] = 'y';
      break;
    }
  }
  ASSERT_NE(length, 0u) << "no record outside the samples";
  writeBytes(dict, bytes);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  // The change time moves with the clock's tick: set the time back until
  // it shows, as it would have for an edit a moment later.
  struct stat after {};
  do {
    ASSERT_EQ(utimensat(AT_FDCWD, dict.c_str(), times, 0), 0);
    ASSERT_EQ(stat(dict.c_str(), &after), 0);
  } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(dictionaryIndexTest, anIndexThatDoesNotFitIsIgnoredWithTheRightAnswers) {
  struct damage {
    const char* what;
    // Changes the dictionary and its index files (named by the fixture).
    std::function<void(const std::string& dict, const std::string& idx)> make;
    // Whether opening still succeeds (the damage shows only at lookups).
    bool opens;
  };
  const auto flipByte = [](const std::string& file, std::size_t at) {
    std::string bytes = fileText(file);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    writeBytes(file, bytes);
  };
  const damage cases[] = {
      {"missing", [](auto&, auto& idx) { std::filesystem::remove(idx); },
       false},
      {"truncated",
       [](auto&, auto& idx) {
         std::filesystem::resize_file(idx, std::filesystem::file_size(idx) - 8);
       },
       false},
      {"empty", [](auto&, auto& idx) { writeBytes(idx, ""); }, false},
      {"stale: the dictionary rewritten since",
       [](auto& dict, auto&) {
         plainMap other;
         writeBytes(dict, dictionaryBytes(5, 400, other));
       },
       false},
      {"foreign: another dictionary's index",
       [](auto& dict, auto& idx) {
         plainMap other;
         const std::string elsewhere = dict + ".other";
         writeBytes(elsewhere, dictionaryBytes(5, 400, other));
         writeBytes(idx, dictionaryIndex::contentsFor(elsewhere).view());
       },
       false},
      {"dictionary edited in place, size and time kept",
       [&flipByte](auto& dict, auto&) {
         struct stat before {};
         stat(dict.c_str(), &before);
         // In the probability of the last word: still a sound dictionary.
         flipByte(dict, std::filesystem::file_size(dict) - 5);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         utimensat(AT_FDCWD, dict.c_str(), times, 0);
       },
       false},
      {"dictionary edited in place outside the samples, time set back",
       [](auto& dict, auto&) { editOutsideTheSamples(dict); }, false},
      {"header byte changed",
       [&flipByte](auto&, auto& idx) { flipByte(idx, 8 * 8); }, false},
      {"version changed", [&flipByte](auto&, auto& idx) { flipByte(idx, 8); },
       false},
      {"version 2, as the host's byte order wrote it",
       [](auto&, auto& idx) {
         std::string bytes = fileText(idx);
         bytes.replace(8, 8, std::string("\2\0\0\0\0\0\0\0", 8));
         writeBytes(idx, bytes);
       },
       false},
      {"slot byte changed",
       [&flipByte](auto&, auto& idx) { flipByte(idx, 512 + 1000 * 8 + 6); },
       true},
      {"slots zeroed",
       [](auto&, auto& idx) {
         std::string bytes = fileText(idx);
         std::fill(bytes.begin() + 512, bytes.end(), '\0');
         writeBytes(idx, bytes);
       },
       true},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.what);
    plainMap want;
    writeBytes(name, dictionaryBytes(4, 2000, want));
    writeIndex();
    c.make(name, dictionaryIndex::nameFor(name));
    // The stale and foreign cases rewrote the dictionary: its words now.
    const std::string now = fileText(name);
    dictionary plain;
    {
      std::istringstream is(now);
      plain.importFromBinaryFile(is);
    }
    plainMap expected;
    for (const dictionaryWord& w : plain) {
      expected.emplace(w.text, w.occurrences[dictionaryWord::Junk]);
    }
    dictionary d;
    EXPECT_EQ(readAsARun(d), c.opens);
    expectAnswers(d, expected);
  }
}

// Every number of the file most significant byte first on every host: the
// header read by hand against the dictionary's status, and the slots
// against the records found by walking the dictionary.
TEST_F(dictionaryIndexTest, everyNumberIsWrittenMostSignificantByteFirst) {
  plainMap want;
  writeBytes(name, dictionaryBytes(9, 300, want));
  writeIndex();
  const std::string idx = fileText(dictionaryIndex::nameFor(name));
  const auto word = [&idx](std::size_t i) {
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < 8; k++) {
      w = (w << 8) | static_cast<unsigned char>(idx[8 * i + k]);
    }
    return w;
  };
  struct stat status {};
  ASSERT_EQ(stat(name.c_str(), &status), 0);
  EXPECT_EQ(idx.substr(0, 8), "CSIFTIDX");
  EXPECT_EQ(word(1), 4u) << "version";
  EXPECT_EQ(word(2), static_cast<std::uint64_t>(status.st_size));
  EXPECT_EQ(word(3), status.st_dev);
  EXPECT_EQ(word(4), status.st_ino);
  EXPECT_EQ(word(5), static_cast<std::uint64_t>(status.st_mtim.tv_sec));
  EXPECT_EQ(word(6), static_cast<std::uint64_t>(status.st_mtim.tv_nsec));
  EXPECT_EQ(word(7), static_cast<std::uint64_t>(status.st_ctim.tv_sec));
  EXPECT_EQ(word(8), static_cast<std::uint64_t>(status.st_ctim.tv_nsec));
  EXPECT_EQ(word(9), want.size()) << "words";
  // The counts record: a length byte, " COUNTS " and 16 bytes of numbers.
  EXPECT_EQ(word(10), 25u) << "where the first word starts";
  const std::uint64_t buckets = word(11);
  ASSERT_EQ(idx.size(), (1 + buckets) * 512);
  std::set<std::uint64_t> slotted, records;
  for (std::uint64_t b = 1; b <= buckets; b++) {
    for (std::uint64_t i = 0; i < 63; i++) {
      if (const std::uint64_t slot = word(64 * b + i)) {
        slotted.insert((slot & 0xFFFFFFFF) - 1);
      }
    }
  }
  const std::string bytes = fileText(name);
  for (std::size_t at = 25, length;
       (length = recordLayout::sizeAt(bytes.data(), bytes.size(), at)) != 0;
       at += length) {
    records.insert(at);
  }
  EXPECT_EQ(records.size(), want.size());
  EXPECT_EQ(slotted, records);
}

TEST_F(dictionaryIndexTest, onlyACompleteDictionaryInOrderGetsAnIndex) {
  plainMap want;
  const std::string good = dictionaryBytes(6, 50, want);
  EXPECT_TRUE(dictionaryIndex::contentsFor(name).empty()) << "no file";
  writeBytes(name, good.substr(0, good.size() - 1));
  EXPECT_TRUE(dictionaryIndex::contentsFor(name).empty()) << "cut short";
  writeBytes(name, good.substr(0, 25));
  EXPECT_TRUE(dictionaryIndex::contentsFor(name).empty()) << "no word";
  // The first word record moved to the end: out of order.
  const std::size_t first = 25 + 1 + static_cast<unsigned char>(good[25]) + 16;
  writeBytes(name, good.substr(0, 25) + good.substr(first) +
                       good.substr(25, first - 25));
  EXPECT_TRUE(dictionaryIndex::contentsFor(name).empty()) << "out of order";
  std::filesystem::create_directory(folder / "folder");
  EXPECT_TRUE(
      dictionaryIndex::contentsFor((folder / "folder").string()).empty());
  writeBytes(name, good);
  EXPECT_FALSE(dictionaryIndex::contentsFor(name).empty());
}

}  // namespace
}  // namespace chaffsift
