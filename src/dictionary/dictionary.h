// The word store: every token training has met, in ascending byte order of
// its text, with the maintenance operations the options perform and the
// two file formats. The global dict and messageCount live here.
#ifndef CHAFFSIFT_DICTIONARY_DICTIONARY_H
#define CHAFFSIFT_DICTIONARY_DICTIONARY_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>

#include "dictionary/dictionaryWord.h"

namespace chaffsift {

class dictionary {
 public:
  using store = std::map<std::string, dictionaryWord>;
  using const_iterator = store::const_iterator;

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

  // The word with this text, or null. Valid until the dictionary changes.
  const dictionaryWord* find(const std::string& text) const;
  std::size_t size() const { return words.size(); }
  bool empty() const { return words.empty(); }
  void clear() { words.clear(); }
  const_iterator begin() const { return words.begin(); }
  const_iterator end() const { return words.end(); }

 private:
  store words;
};

extern dictionary dict;
// Mail and junk messages trained, indexed by mailCategory.
extern std::uint32_t messageCount[2];

}  // namespace chaffsift

#endif
