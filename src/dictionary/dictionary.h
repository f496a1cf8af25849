// The word store: every token training has met, in ascending byte order of
// its text, with the maintenance operations the options perform, the two
// file formats and the statistics. The global dict and messageCount live here.
#ifndef CHAFFSIFT_DICTIONARY_DICTIONARY_H
#define CHAFFSIFT_DICTIONARY_DICTIONARY_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dictionary/dictionaryWord.h"

namespace chaffsift {

// Words are kept in a sorted vector, which reads a sorted file by appending
// and costs little memory per word, plus a small ordered map that takes new
// words between merges, so that adding stays logarithmic (amortised).
// Iteration walks both in one ascending order; no text is in both.
class dictionary {
  using sortedWords = std::vector<dictionaryWord>;
  using newWords = std::map<std::string, dictionaryWord>;

 public:
  // What importFromBinaryFile found.
  enum binaryImport {
    importComplete,
    // The data does not begin with the counts record: nothing was merged.
    notADictionary,
    // The data ends inside a record: the complete ones were merged.
    incompleteRecordDropped,
  };

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = dictionaryWord;
    using difference_type = std::ptrdiff_t;
    using pointer = const dictionaryWord*;
    using reference = const dictionaryWord&;

    const_iterator() = default;
    const_iterator(sortedWords::const_iterator sortedAt,
                   sortedWords::const_iterator sortedEnd,
                   newWords::const_iterator newAt,
                   newWords::const_iterator newEnd)
        : sorted(sortedAt),
          sortedLast(sortedEnd),
          added(newAt),
          addedLast(newEnd) {}
    reference operator*() const {
      return fromSorted() ? *sorted : added->second;
    }
    pointer operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return sorted == other.sorted && added == other.added;
    }

   private:
    bool fromSorted() const {
      return added == addedLast ||
             (sorted != sortedLast && sorted->text < added->first);
    }
    sortedWords::const_iterator sorted, sortedLast;
    newWords::const_iterator added, addedLast;
  };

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
  // Merges a CSV file into the dictionary and messageCount.
  void importCSV(std::istream& is);

  // Descriptive statistics of the known probabilities, at the stream's
  // precision.
  void printStatistics(std::ostream& os) const;
  // Writes base.dat and base.gp and runs gnuplot and pnmtopng to make
  // base.png; prints the pipeline's command line on standard output.
  void plotProbabilityHistogram(const std::string& base, unsigned nBins) const;
  // The counts of the histogram: probabilities p >= 0 in bin floor(p*nBins).
  std::vector<unsigned> probabilityHistogram(unsigned nBins) const;

  // The word with this text, or null. Valid until the dictionary changes.
  const dictionaryWord* find(const std::string& text) const;
  std::size_t size() const { return sorted.size() + added.size(); }
  bool empty() const { return size() == 0; }
  void clear();
  const_iterator begin() const {
    return const_iterator(sorted.begin(), sorted.end(), added.begin(),
                          added.end());
  }
  const_iterator end() const {
    return const_iterator(sorted.end(), sorted.end(), added.end(), added.end());
  }

 private:
  dictionaryWord* findStored(const std::string& text);
  // Inserts a word known to be absent.
  void insertNew(const dictionaryWord& w);
  // Moves the new words into the sorted vector.
  void settle();

  sortedWords sorted;
  newWords added;
};

extern dictionary dict;
// Mail and junk messages trained, indexed by mailCategory.
extern std::uint32_t messageCount[2];

}  // namespace chaffsift

#endif
