// One token of the dictionary: its lower-cased text, how often it occurred in
// mail and in junk, and the junk probability computed from those counts
// (-1 while unknown). A plain value type, copied freely.
#ifndef CHAFFSIFT_DICTIONARY_DICTIONARYWORD_H
#define CHAFFSIFT_DICTIONARY_DICTIONARYWORD_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "dictionary/recordLayout.h"

namespace chaffsift {

class dictionaryWord {
 public:
  enum mailCategory { Mail = 0, Junk = 1 };
  // What one attempt to read a binary record found: a whole record, no
  // byte at all (a clean end), or a record cut off by the end of the data.
  enum binaryRecord { RecordRead, NoRecord, PartialRecord };

  // The text of the record that carries the message counts in files.
  static const char* const pseudoCountsText;
  // Longest text a binary record can hold.
  static constexpr std::size_t maxBinaryTextLength =
      recordLayout::maxTextLength;

  dictionaryWord() = default;
  explicit dictionaryWord(std::string initialText, std::uint32_t mail = 0,
                          std::uint32_t junk = 0,
                          double initialProbability = -1);

  void set(std::string newText, std::uint32_t mail, std::uint32_t junk,
           double newJunkProbability);

  // Sets junkProbability from the counters; changes nothing else.
  void computeJunkProbability(std::uint32_t nMailMessages,
                              std::uint32_t nJunkMessages, double bias,
                              std::uint32_t minimum);

  // One listing line; sets the stream's precision to 5 and leaves it so.
  void describe(std::ostream& os) const;

  // One binary record: length byte, text, both counters and the
  // probability, every number most significant byte first. The text must
  // fit the length byte.
  void exportToBinaryFile(std::ostream& os) const;
  // Reads one record into this word; false when none could be read.
  bool importFromBinaryFile(std::istream& is);
  // The same, telling a clean end from a record cut short. On anything but
  // RecordRead the word is left as it was and the stream has failed.
  binaryRecord readBinaryRecord(std::istream& is);
  // Sets the word from the parts of a binary record: the text bytes and
  // the 16 bytes of the two counters and the probability.
  void setFromBinary(const char* textBytes, std::size_t length,
                     const unsigned char* numbers);
  // The same from a whole record.
  void setFromRecord(const char* record);

  // One CSV record line: probability,mail,junk,"text" and a newline.
  void exportCSV(std::ostream& os) const;
  // Reads lines up to the next record line, skipping comments and blank
  // lines; false at the end of the stream. An ill-formed line becomes the
  // text with probability -2, the counters left as they were.
  bool importCSV(std::istream& is);
  // As above; wellFormed tells whether the record line was well formed.
  bool importCSV(std::istream& is, bool& wellFormed);
  // The record part of importCSV on a line already read; true when the
  // line is well formed.
  bool parseCSVRecord(const std::string& line);

  // ISO 8859-1 lower-case form of one byte.
  static char to_iso_lower(char c);

  // "mail", "junk" or "unknown".
  static const char* categoryName(int cat);

  std::string text;
  std::uint32_t occurrences[2] = {0, 0};
  double junkProbability = -1;
};

bool operator<(const dictionaryWord& a, const dictionaryWord& b);

// The record of the message counts in dictionary files.
dictionaryWord pseudoCountsWord(std::uint32_t nMail, std::uint32_t nJunk);

// Export order: ascending probability, then ascending text.
bool byProbability(const dictionaryWord* a, const dictionaryWord* b);

// Adds the word's two counters to counts, saturating.
void addCounts(std::uint32_t (&counts)[2], const dictionaryWord& w);

// Adds without wrapping round: a count that would pass 2^32-1 stays there.
std::uint32_t saturatingAdd(std::uint32_t a, std::uint32_t b);

}  // namespace chaffsift

#endif
