// Where the dictionary's words are kept, the one interface through which
// the dictionary reaches them: the read-only image of a binary file's
// records (recordImage) until something needs more than lookups and walks,
// then, once and for good, a table of words that can change (wordTable).
// Where the records come from is the image's business alone. Counting a
// few words into an image (replaying a short journal) puts copies of them
// beside it, so that rating one message never turns the whole image into
// a table.
//
// Single-threaded, as the program is: lookups and walks, though const,
// let the image change how it searches, without a lock.
#ifndef CHAFFSIFT_DICTIONARY_WORDSTORE_H
#define CHAFFSIFT_DICTIONARY_WORDSTORE_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dictionary/dictionaryIndex.h"
#include "dictionary/dictionaryWord.h"
#include "dictionary/recordImage.h"
#include "dictionary/wordTable.h"
#include "platform/largeBlock.h"
#include "platform/mappedFile.h"

namespace chaffsift {

class wordStore {
 public:
  // Walks the words in ascending text order.
  using const_iterator = wordTable::const_iterator;

  wordStore() = default;
  wordStore(const wordStore&) = delete;
  wordStore& operator=(const wordStore&) = delete;
  // Moving is a change: what find returned from other is no longer valid.
  wordStore(wordStore&& other) noexcept { *this = std::move(other); }
  wordStore& operator=(wordStore&& other) noexcept;

  // The word with this text, or null. Valid until the store changes;
  // lookups and walks leave it valid.
  const dictionaryWord* find(std::string_view text) const {
    if (!image) {
      return table.find(text);
    }
    if (!changes.empty()) {
      if (const auto at = changes.find(text); at != changes.end()) {
        return &at->second;
      }
    }
    return image->find(text);
  }
  // Tells the store that these texts will be looked up next, so that it
  // can fetch them together; the finds answer as they would without it.
  void prefetch(const std::vector<std::string_view>& texts) const {
    if (image) {
      image->prefetch(texts);
    }
  }
  // The same, for changing its counters or probability in place.
  dictionaryWord* findToChange(std::string_view text);
  // Whether a word with this text would come after every stored one, so
  // that adding it keeps the words in order without a lookup.
  bool followsAll(std::string_view text) {
    makeChangeable();
    return table.followsAll(text);
  }
  // Adds a word whose text is not stored yet.
  void insert(const dictionaryWord& w);
  // Every word in ascending text order, to change in place; the texts must
  // stay as they are.
  std::vector<dictionaryWord>& settled() {
    makeChangeable();
    return table.settled();
  }
  template <typename predicate>
  void eraseIf(predicate remove) {
    makeChangeable();
    table.eraseIf(remove);
  }

  std::size_t size() const {
    return image ? image->size() + added : table.size();
  }
  bool empty() const { return size() == 0; }
  void clear();
  const_iterator begin() const;
  const_iterator end() const;

  // Takes the records of a block of size bytes into an empty store, to be
  // searched where they lie.
  recordImage::blockFit adoptBlock(largeBlock& records, std::size_t size);
  // Takes a mapped dictionary file and its index into an empty store: the
  // records after the counts record.
  void adoptMapped(std::unique_ptr<mappedFile> file,
                   std::unique_ptr<dictionaryIndex> index);

 private:
  // Turns the image, if any, into the table, with the changed words.
  void makeChangeable();

  struct textHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };

  wordTable table;
  // The records, while only a few words have changed; null after.
  std::unique_ptr<recordImage> image;
  // Beside the image: the words changed or added since, by text.
  std::unordered_map<std::string, dictionaryWord, textHash, std::equal_to<>>
      changes;
  std::size_t added = 0;  // of changes, the words the image lacks
};

}  // namespace chaffsift

#endif
