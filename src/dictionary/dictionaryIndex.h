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
#include <vector>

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

  // What locateMany found for one text: whether it decided, and then the
  // record's offset in the dictionary file (npos: no such word) and where
  // the record is in the records it copied.
  struct answer {
    bool decided = false;
    std::size_t at = npos;
    std::size_t recordAt = 0;
  };
  // locate for many texts at once: first the buckets they start in, then
  // the records of the slots that may be theirs, each read in the order of
  // the file and near pieces in one read, which costs less than a read
  // each. A text whose probe leaves its bucket, or meets more than one slot
  // of its tag, or anything out of the ordinary, is left undecided for
  // locate. False, nothing decided, when a piece does not read or a bucket
  // fails its checksum: locate tells the damage.
  bool locateMany(const std::vector<std::string_view>& texts,
                  const mappedFile& dictionary, std::vector<answer>& answers,
                  std::string& records) const;

 private:
  mappedFile file;
  std::uint64_t layout = 0;  // the version of the file open
  std::size_t buckets = 0;
  std::size_t words = 0;
  std::size_t start = 0;
};

}  // namespace chaffsift

#endif
