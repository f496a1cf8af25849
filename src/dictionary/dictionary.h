// The dictionary: every token training has met, in ascending byte order of
// its text, with the operations the options perform on it, and the number
// of messages each category was trained with. The global dict lives here.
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
#include <vector>

#include "dictionary/dictionaryWord.h"
#include "dictionary/wordStore.h"

namespace chaffsift {

// The options' operations on the words. The words are kept by a wordStore;
// the file formats, the statistics and the plot have pairs of their own and
// reach the store as friends.
class dictionary {
 public:
  // What importFromBinaryFile found.
  enum binaryImport {
    ImportComplete,
    // The data does not begin with the counts record: nothing was merged.
    NotADictionary,
    // The data ends inside a record: the complete ones were merged.
    IncompleteRecordDropped,
  };

  using const_iterator = wordStore::const_iterator;

  // Counts times occurrences of w.text under cat, inserting w as it stands
  // when the text is new.
  void add(const dictionaryWord& w, dictionaryWord::mailCategory cat,
           std::uint32_t times = 1);
  // Takes times occurrences of w.text away from cat; a counter never goes
  // below 0 and an unknown text changes nothing. True when this call left
  // the word counted in neither category.
  bool subtract(const dictionaryWord& w, dictionaryWord::mailCategory cat,
                std::uint32_t times = 1);
  // Removes those of these words that are counted in neither category.
  void eraseUncounted(std::vector<std::string> texts);
  // Merges a word read from a file: counters add, a stored probability stays.
  void include(const dictionaryWord& w);
  // Removes the words whose probability is unknown.
  void purge();
  // Sets one category's counter to 0 in every word.
  void resetCat(dictionaryWord::mailCategory cat);
  void computeJunkProbability(std::uint32_t nMailMessages,
                              std::uint32_t nJunkMessages, double bias,
                              std::uint32_t minimum);
  // The same for the one word with this text, if it is stored: what the
  // whole computation would give it, at the cost of a lookup.
  void computeJunkProbability(const std::string& text,
                              std::uint32_t nMailMessages,
                              std::uint32_t nJunkMessages, double bias,
                              std::uint32_t minimum);

  // The counts record, then every word in ascending text order. A word too
  // long for a record is left out with a warning on standard error.
  void exportToBinaryFile(std::ostream& os) const;
  // Merges a binary file into the dictionary and its message counts. A
  // file that does not begin with the counts record changes nothing.
  binaryImport importFromBinaryFile(std::istream& is);
  // Reads the binary file name into an empty dictionary through the index
  // file beside it, looking at the pages that lookups need instead of the
  // whole file. False, with nothing changed, when the dictionary is not
  // empty or there is no index of exactly this file.
  bool importIndexedBinaryFile(const std::string& name);
  // The header line, the counts record, then the words by probability.
  void exportCSV(std::ostream& os) const;
  // What importCSV found.
  enum csvImport {
    CSVImportComplete,
    // The first record line is ill-formed (a binary dictionary begins with
    // a length byte) or its word holds a zero byte: nothing was merged.
    NotACSVDictionary,
  };
  // Merges a CSV file into the dictionary and its message counts. A file of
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

  // The word with this text, or null. Valid until the dictionary changes;
  // lookups and walks leave it valid.
  const dictionaryWord* find(const std::string& text) const;
  // These texts are looked up next: they may be fetched together.
  void prefetch(const std::vector<std::string_view>& texts) const {
    store.prefetch(texts);
  }
  std::size_t size() const { return store.size(); }
  bool empty() const { return store.empty(); }
  // Empties the words; the message counts stay.
  void clear() { store.clear(); }
  // In ascending text order.
  const_iterator begin() const { return store.begin(); }
  const_iterator end() const { return store.end(); }

  // Mail and junk messages trained, indexed by mailCategory.
  std::uint32_t messageCount[2] = {0, 0};

 private:
  friend class binaryDictionaryFile;

  wordStore store;
};

extern dictionary dict;

}  // namespace chaffsift

#endif
