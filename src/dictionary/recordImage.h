// The read-only image of a binary dictionary's records, searched where they
// lie: a block read from the file, or the mapped file with its index file
// beside it. Lookups choose how to search, and change their way as they
// grow many; the records themselves never change, and what find returns
// stays valid as long as the image.
#ifndef CHAFFSIFT_DICTIONARY_RECORDIMAGE_H
#define CHAFFSIFT_DICTIONARY_RECORDIMAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dictionary/dictionaryIndex.h"
#include "dictionary/dictionaryWord.h"
#include "dictionary/textIndex.h"
#include "platform/largeBlock.h"
#include "platform/mappedFile.h"

namespace chaffsift {

class recordImage {
 public:
  // How the records of a block fit an image.
  enum blockFit {
    Taken,
    // Taken without the record cut short at the end of the block.
    TakenCutShort,
    // Not ascending (or too large): the block stays with the caller.
    OutOfOrder,
  };

  recordImage() = default;
  recordImage(const recordImage&) = delete;
  recordImage& operator=(const recordImage&) = delete;

  // Takes the whole records of a block of size bytes into an empty image;
  // a block without one leaves the image empty.
  blockFit adoptBlock(largeBlock& records, std::size_t size);
  // Takes a mapped dictionary file and its index into an empty image: the
  // records after the counts record.
  void adoptMapped(std::unique_ptr<mappedFile> file,
                   std::unique_ptr<dictionaryIndex> index);

  std::size_t size() const { return count; }
  // The word with this text, or null. Not const: lookups keep the words
  // they hand out and change how later ones search.
  const dictionaryWord* find(std::string_view text);
  // Looks these texts up at once, ahead of their finds: through the index
  // file, a message's words cost a few reads instead of two each. What it
  // decides answers find after it.
  void prefetch(const std::vector<std::string_view>& texts);
  // Every record as a word, in order, made once and kept for later walks.
  const std::vector<dictionaryWord>& walk();
  // Every record as a word, in order, for the table that replaces the
  // image; leaves the image empty.
  std::vector<dictionaryWord> takeWords();

 private:
  static constexpr std::size_t npos = textIndex::npos;

  // Where the search changes, each threshold counting lookups against the
  // words. The measurements are in the git log of the word store and in
  // the README (Performance).
  //
  // Through the index file a lookup reads one bucket and one record by
  // position, about what a few hundred records cost to read in one go:
  // past one lookup per 256 words the whole file is read into memory
  // (chosen with the index file's second version; a run then holds at
  // most about 256 records per distinct token, whatever the size).
  static constexpr std::size_t wordsPerIndexFileLookup = 256;
  // In memory, lookups first search the block starts; past one per 8
  // words a hash index of the records pays for itself (rating 300 test
  // messages: 338 -> 286 million instructions when it came).
  static constexpr std::size_t wordsPerStartsLookup = 8;
  // Records between two noted block starts: a lookup by the starts is a
  // binary search of them, then at most this many records along (from the
  // first search of the records in place: 21 -> 10 ms for one message).
  static constexpr std::size_t blockStride = 32;

  // Offset of the record with this text, or npos, and where its bytes are
  // (in the image, or copied to scratch).
  std::size_t locate(std::string_view text, char* scratch, const char*& record);
  // Offset of the record with this text by the block starts, or npos.
  std::size_t searchStarts(std::string_view text) const;
  std::string_view textAt(std::size_t offset) const;
  // Has the records of a mapped file in memory, if they can be read.
  void readIntoMemory();
  // Leaves the mapped file's index for a search of the records in memory.
  void searchInMemory();
  // Notes where every blockStride-th record of bytes[0, size) starts in
  // starts and counts the whole records; returns where they end, or npos
  // (and no starts) when they do not ascend.
  static std::size_t markBlocks(const char* bytes, std::size_t size,
                                std::vector<std::uint32_t>& starts,
                                std::size_t& count);
  void buildIndex();
  // Every record as a word, in order.
  std::vector<dictionaryWord> allWords();

  // The records are bytes[0, length): in memory, or in the mapping.
  largeBlock memory;
  std::unique_ptr<mappedFile> file;
  const char* bytes = nullptr;
  std::size_t length = 0;
  std::size_t count = 0;
  // The mapped file's index, dropped when found damaged or when lookups
  // are many.
  std::unique_ptr<dictionaryIndex> fileIndex;
  // Where every blockStride-th record starts.
  std::vector<std::uint32_t> starts;
  // Over the records by offset, once lookups have been many.
  textIndex index;
  std::size_t lookups = 0;
  // The records that lookups have asked for, by offset.
  std::unordered_map<std::size_t, dictionaryWord> handedOut;
  // What prefetch decided: each text's offset in handedOut, or npos; asked
  // by a view, which makes no string for each find.
  struct textHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, std::size_t, textHash, std::equal_to<>> ahead;
  // The records as words, for walks.
  std::vector<dictionaryWord> walkCopy;
};

}  // namespace chaffsift

#endif
