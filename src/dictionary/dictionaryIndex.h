// The index file beside a binary dictionary file (its name plus ".idx"): a
// hash table from each word to the offset of its record, in buckets of one
// disk block with their own checksum, so that a lookup reads one bucket and
// one record. It records which dictionary file it describes; any other use
// finds it ignored, and so does a reader of another version.
#ifndef CHAFFSIFT_DICTIONARY_DICTIONARYINDEX_H
#define CHAFFSIFT_DICTIONARY_DICTIONARYINDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/largeBlock.h"
#include "platform/mappedFile.h"

namespace chaffsift {

class dictionaryIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Written now; an index of version 3, whose probes start elsewhere, is
  // still read.
  static constexpr std::uint64_t version = 4;

  // The bytes of an index file.
  struct contents {
    largeBlock bytes;
    std::size_t size = 0;
    bool empty() const { return size == 0; }
    std::string_view view() const { return {bytes.get(), size}; }
  };

  static std::string nameFor(const std::string& dictionaryName);
  // The index of the dictionary file now at dictionaryName; empty when
  // there is nothing to index: not a regular file, not a complete
  // dictionary in ascending order, too large for 32-bit offsets, or no
  // word.
  // layout: the version whose probes to lay out (tests make the one
  // before).
  static contents contentsFor(const std::string& dictionaryName,
                              std::uint64_t layout = version);

  // Opens the index beside dictionaryName; false, with nothing kept, when
  // there is none or it is not the index of exactly this dictionary file
  // (stale, foreign, truncated, damaged or of another version).
  bool open(const std::string& dictionaryName, const mappedFile& dictionary);
  void close();
  // Words after the counts record, which ends at recordsStart.
  std::size_t wordCount() const { return words; }
  std::size_t recordsStart() const { return start; }
  // Offset in the dictionary file of the record with this text, or npos;
  // a record found is copied to record (recordLayout::maxSize bytes).
  // Every answer is checked against the files: an offset only where the
  // record holds the text, npos only where the buckets looked at pass their
  // checksums. When they do not, or the dictionary no longer reads where a
  // slot points, damaged is set and the answer is npos: the index must not
  // be asked again.
  std::size_t locate(std::string_view text, const mappedFile& dictionary,
                     char* record, bool& damaged) const;

 private:
  mappedFile file;
  std::uint64_t layout = 0;  // the version of the file open
  std::size_t buckets = 0;
  std::size_t words = 0;
  std::size_t start = 0;
};

}  // namespace chaffsift

#endif
