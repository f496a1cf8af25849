// One token of the dictionary: its lower-cased text, how often it occurred in
// mail and in junk, and the junk probability computed from those counts
// (-1 while unknown). A plain value type, copied freely.
#ifndef CHAFFSIFT_DICTIONARY_DICTIONARYWORD_H
#define CHAFFSIFT_DICTIONARY_DICTIONARYWORD_H

#include <cstdint>
#include <ostream>
#include <string>

namespace chaffsift {

class dictionaryWord {
 public:
  enum mailCategory { Mail = 0, Junk = 1 };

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

  // ISO 8859-1 lower-case form of one byte.
  static char to_iso_lower(char c);

  // "mail", "junk" or "unknown".
  static const char* categoryName(int cat);

  std::string text;
  std::uint32_t occurrences[2] = {0, 0};
  double junkProbability = -1;
};

bool operator<(const dictionaryWord& a, const dictionaryWord& b);

// Export order: ascending probability, then ascending text.
bool byProbability(const dictionaryWord* a, const dictionaryWord* b);

// Adds without wrapping round: a count that would pass 2^32-1 stays there.
std::uint32_t saturatingAdd(std::uint32_t a, std::uint32_t b);

}  // namespace chaffsift

#endif
