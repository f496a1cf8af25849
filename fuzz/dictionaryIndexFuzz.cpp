// Arbitrary bytes as a binary dictionary file, written back sorted and
// whole as --write does, with its index file; one input in four also flips
// a bit of the index. Every answer the index gives must agree with a plain
// search of the same dictionary, asked of the index alone and of the
// dictionary read as a run reads it, and of the index for all the texts at
// once: a word found only where its record is, a word missing only where
// the dictionary lacks it.
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "dictionary/dictionaryIndex.h"
#include "dictionary/recordLayout.h"
#include "fuzzSupport.h"
#include "platform/fnv1a.h"
#include "platform/mappedFile.h"

using namespace chaffsift;

namespace {

fuzz::temporaryFolder files;
std::string dictionaryName;
std::string indexName;

void writeFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  FUZZ_CHECK(!out.fail());
}

// Each word of a whole dictionary file and where its record starts: the
// plain search the index must agree with.
std::map<std::string, std::size_t> recordsOf(const std::string& bytes,
                                             std::size_t& first) {
  std::map<std::string, std::size_t> words;
  first = recordLayout::sizeAt(bytes.data(), bytes.size(), 0);
  std::size_t at = first;
  while (const std::size_t length =
             recordLayout::sizeAt(bytes.data(), bytes.size(), at)) {
    words.emplace(recordLayout::text(bytes.data() + at), at);
    at += length;
  }
  FUZZ_CHECK(first > 0 && at == bytes.size());
  return words;
}

// The texts to look up: every word, near misses of each, and pieces of the
// input.
std::vector<std::string> probesFor(
    const std::map<std::string, std::size_t>& words, const std::string& input) {
  std::vector<std::string> probes;
  for (const auto& entry : words) {
    const std::string& text = entry.first;
    probes.push_back(text);
    probes.push_back(text + "x");
    if (!text.empty()) {
      probes.push_back(text.substr(0, text.size() - 1));
      std::string next = text;
      next.back() = static_cast<char>(next.back() + 1);
      probes.push_back(next);
    }
  }
  for (std::size_t i = 0; i < input.size() && i < 64; i++) {
    probes.push_back(input.substr(i, static_cast<unsigned char>(input[i]) % 8));
  }
  return probes;
}

// One bit of the index flipped, chosen by the input, for one input in four.
void damageFor(const std::string& input, std::string& index) {
  if (input.size() % 4 != 3 || index.empty()) {
    return;
  }
  const std::uint64_t hash = fnv1a64(input);
  index[hash % index.size()] ^= static_cast<char>(1 << (hash >> 61));
}

// The index alone: an offset only where the record holds the text, npos
// only for a text the dictionary lacks, until it reports damage.
void checkIndexAlone(const std::map<std::string, std::size_t>& words,
                     const std::vector<std::string>& probes,
                     const std::string& bytes, std::size_t first,
                     bool damaged) {
  mappedFile dictionaryFile;
  dictionaryIndex index;
  FUZZ_CHECK(dictionaryFile.open(dictionaryName));
  if (!index.open(dictionaryName, dictionaryFile)) {
    FUZZ_CHECK(damaged);
    return;
  }
  FUZZ_CHECK(index.wordCount() == words.size());
  FUZZ_CHECK(index.recordsStart() == first);
  // All at once: each answer it decides is the plain search's, whether the
  // index is damaged or not (a damaged bucket is never answered from), and
  // it decides nothing only when the index is damaged.
  const std::vector<std::string_view> texts(probes.begin(), probes.end());
  std::vector<dictionaryIndex::answer> answers;
  std::string records;
  if (!index.locateMany(texts, dictionaryFile, answers, records)) {
    FUZZ_CHECK(damaged);
  }
  FUZZ_CHECK(answers.size() == texts.size());
  for (std::size_t i = 0; i < texts.size(); i++) {
    if (!answers[i].decided) {
      continue;
    }
    const auto found = words.find(probes[i]);
    if (answers[i].at == dictionaryIndex::npos) {
      FUZZ_CHECK(found == words.end());
      continue;
    }
    FUZZ_CHECK(found != words.end() && found->second == answers[i].at);
    const std::size_t length = recordLayout::size(texts[i].size());
    FUZZ_CHECK(answers[i].recordAt + length <= records.size());
    FUZZ_CHECK(std::memcmp(records.data() + answers[i].recordAt,
                           bytes.data() + answers[i].at, length) == 0);
  }
  char record[recordLayout::maxSize];
  bool refused = false;
  for (const std::string& text : probes) {
    const std::size_t at = index.locate(text, dictionaryFile, record, refused);
    if (refused) {
      FUZZ_CHECK(damaged && at == dictionaryIndex::npos);
      return;
    }
    const auto found = words.find(text);
    if (at == dictionaryIndex::npos) {
      FUZZ_CHECK(found == words.end());
      continue;
    }
    FUZZ_CHECK(found != words.end() && found->second == at);
    const std::size_t length = recordLayout::size(text.size());
    FUZZ_CHECK(std::memcmp(record, bytes.data() + at, length) == 0);
  }
}

// The dictionary read as the first --read of a run does: the same answers,
// with the counts of the records, whether the index served or not.
void checkReadAsARun(const std::map<std::string, std::size_t>& words,
                     const std::vector<std::string>& probes,
                     const std::string& bytes, bool damaged) {
  fuzz::resetGlobals();
  dictionary read;
  if (!read.importIndexedBinaryFile(dictionaryName)) {
    FUZZ_CHECK(damaged);
    return;
  }
  FUZZ_CHECK(read.size() == words.size());
  for (const std::string& text : probes) {
    const dictionaryWord* got = read.find(text);
    const auto found = words.find(text);
    FUZZ_CHECK((got != nullptr) == (found != words.end()));
    if (got != nullptr) {
      dictionaryWord want;
      want.setFromRecord(bytes.data() + found->second);
      FUZZ_CHECK(got->text == text);
      FUZZ_CHECK(got->occurrences[0] == want.occurrences[0] &&
                 got->occurrences[1] == want.occurrences[1]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startUp();
  dictionaryName = files.file("dictionary.bin");
  indexName = files.file(dictionaryIndex::nameFor("dictionary.bin"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::resetGlobals();
  const std::string input = fuzz::bytesOf(data, size);
  std::string bytes;
  {
    dictionary imported;
    std::istringstream in(input);
    if (imported.importFromBinaryFile(in) == dictionary::NotADictionary) {
      return 0;
    }
    std::ostringstream out;
    imported.exportToBinaryFile(out);
    bytes = out.str();
  }
  std::remove(indexName.c_str());
  writeFile(dictionaryName, bytes);
  std::size_t first = 0;
  const std::map<std::string, std::size_t> words = recordsOf(bytes, first);
  const dictionaryIndex::contents made =
      dictionaryIndex::contentsFor(dictionaryName);
  // Only a dictionary without words has nothing to index.
  FUZZ_CHECK(made.empty() == words.empty());
  if (made.empty()) {
    return 0;
  }
  std::string index(made.view());
  damageFor(input, index);
  const bool damaged = index != made.view();
  writeFile(indexName, index);
  const std::vector<std::string> probes = probesFor(words, input);
  checkIndexAlone(words, probes, bytes, first, damaged);
  checkReadAsARun(words, probes, bytes, damaged);
  return 0;
}
