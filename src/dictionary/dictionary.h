// The word store: every token training has met, in ascending byte order of
// its text, with the maintenance operations the options perform, the two
// file formats and the statistics. The global dict and messageCount live here.
#ifndef CHAFFSIFT_DICTIONARY_DICTIONARY_H
#define CHAFFSIFT_DICTIONARY_DICTIONARY_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dictionary/dictionaryWord.h"

namespace chaffsift {

// Words live in one vector: an ascending run, then the words added since the
// last walk in the order they came, found through a hash index. A binary
// file read into an empty dictionary stays as its bytes, searched in place,
// until something needs more than lookups. How the words are stored is not
// part of the dictionary's value, so const operations may reorganise it.
class dictionary {
  using storedWords = std::vector<dictionaryWord>;

 public:
  // What importFromBinaryFile found.
  enum binaryImport {
    ImportComplete,
    // The data does not begin with the counts record: nothing was merged.
    NotADictionary,
    // The data ends inside a record: the complete ones were merged.
    IncompleteRecordDropped,
  };

  using const_iterator = storedWords::const_iterator;

  // Counts one occurrence of w.text under cat, inserting w as it stands
  // when the text is new.
  void add(const dictionaryWord& w, dictionaryWord::mailCategory cat);
  // Merges a word read from a file: counters add, a stored probability stays.
  void include(const dictionaryWord& w);
  // Removes the words whose probability is unknown.
  void purge();
  // Sets one category's counter to 0 in every word.
  void resetCat(dictionaryWord::mailCategory cat);
  void computeJunkProbability(std::uint32_t nMailMessages,
                              std::uint32_t nJunkMessages, double bias,
                              std::uint32_t minimum);

  // The counts record, then every word in ascending text order. A word too
  // long for a record is left out with a warning on standard error.
  void exportToBinaryFile(std::ostream& os) const;
  // Merges a binary file into the dictionary and messageCount. A file that
  // does not begin with the counts record changes nothing.
  binaryImport importFromBinaryFile(std::istream& is);
  // The header line, the counts record, then the words by probability.
  void exportCSV(std::ostream& os) const;
  // What importCSV found.
  enum csvImport {
    CSVImportComplete,
    // The first record line is ill-formed (a binary dictionary begins with
    // a length byte) or its word holds a zero byte: nothing was merged.
    NotACSVDictionary,
  };
  // Merges a CSV file into the dictionary and messageCount. A file of
  // comments and blank lines only, or an empty one, merges nothing and is
  // complete.
  csvImport importCSV(std::istream& is);

  // Descriptive statistics of the known probabilities, at the stream's
  // precision.
  void printStatistics(std::ostream& os) const;
  // Writes base.dat and base.gp and runs gnuplot and pnmtopng to make
  // base.png; prints the pipeline's command line on standard output. False,
  // reported on standard error, when no image could be made.
  bool plotProbabilityHistogram(const std::string& base, unsigned nBins) const;
  // The counts of the histogram: probabilities p >= 0 in bin floor(p*nBins).
  std::vector<unsigned> probabilityHistogram(unsigned nBins) const;

  // The word with this text, or null. Valid until the dictionary changes
  // or is walked.
  const dictionaryWord* find(const std::string& text) const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  void clear();
  // Walking puts every word in ascending order first.
  const_iterator begin() const;
  const_iterator end() const;

 private:
  dictionaryWord* findStored(const std::string& text);
  // Position of the word in words, or npos; needs the index or no new words.
  std::size_t locate(std::string_view text) const;
  // Appends a word known to be absent.
  void insertNew(const dictionaryWord& w);
  // Builds the hash index over every word in words.
  void buildIndex() const;
  void indexWord(std::size_t position, std::uint64_t hash) const;
  void placeInIndex(std::size_t position, std::uint64_t hash) const;
  // Finds the records of a freshly read image; unpacks one out of order.
  binaryImport indexImage();
  // Turns a file image into words.
  void unpack() const;
  // Unpacks and puts the new words in order among the others.
  void settle() const;
  std::string_view imageText(std::size_t offset) const;
  // Offset of the record with this text, or npos.
  std::size_t imageLocate(std::string_view text) const;
  // Indexes the image's records in slots, by offset.
  void buildImageIndex() const;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // words[0, inOrder) ascend; the rest are new, in the order added.
  mutable storedWords words;
  mutable std::size_t inOrder = 0;
  // Open addressing over words: 0 is free, else the high half of the text's
  // hash and the position plus one. Empty when not needed (no new words).
  // While there is an image, over its records by offset, once lookups
  // have been many.
  mutable std::vector<std::uint64_t> slots;
  // Binary records after the counts record, ascending, on large pages: a
  // file read for one classification costs a few page faults, not one per
  // 4 KiB. Only while words is empty; imageSize covers the whole records.
  struct releaseLargeBlock {
    void operator()(char* block) const;
  };
  mutable std::unique_ptr<char[], releaseLargeBlock> image;
  mutable std::size_t imageSize = 0;
  mutable std::size_t imageCount = 0;
  mutable std::size_t imageLookups = 0;
  // Where every imageStride-th record starts.
  static constexpr std::size_t imageStride = 32;
  mutable std::vector<std::uint32_t> imageBlocks;
  // The image's words that lookups have asked for, by offset.
  mutable std::unordered_map<std::uint32_t, dictionaryWord> imageWords;
};

extern dictionary dict;
// Mail and junk messages trained, indexed by mailCategory.
extern std::uint32_t messageCount[2];

}  // namespace chaffsift

#endif
