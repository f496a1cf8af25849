// The run settings: process-wide values that command-line options change and
// every subsystem reads. Only the option loop writes them; each is defined
// once, with its default, in settings.cpp.
#ifndef CHAFFSIFT_SETTINGS_SETTINGS_H
#define CHAFFSIFT_SETTINGS_SETTINGS_H

#include <bitset>
#include <string>

namespace chaffsift {

extern bool verbose;                   // progress messages on standard error
extern bool pTokenTrace;               // token trace in the diagnostics file
extern unsigned maxTokenLength;        // longest token taken from text
extern unsigned minTokenLength;        // shortest token taken from text
extern unsigned streamMaxTokenLength;  // longest word from byte streams
extern unsigned streamMinTokenLength;  // shortest; 0: streams not scanned
extern double mailBias;                // weight of a mail occurrence
extern unsigned minOccurrences;        // weighted occurrences for a probability
extern double junkThreshold;           // at or above: junk
extern double mailThreshold;           // at or below: mail
extern unsigned significantWords;      // words that decide; see everyWord
extern double novelWordProbability;    // probability of an unknown word
extern std::string transcriptFilename;  // "-": standard output; empty: none
extern std::string pDiagFilename;       // empty: no diagnostics file
// The count of significant words that lets every token of a message decide.
constexpr unsigned everyWord = static_cast<unsigned>(-1);
// One flag per byte value, keyed by lower-case annotation letter.
extern std::bitset<256> annotations;
// Where --online writes its result lines; "-": standard output; empty: none.
extern std::string onlineResultsFilename;

// True when the annotation letter was given to --annotate.
inline bool annotationSet(char letter) {
  return annotations.test(static_cast<unsigned char>(letter));
}

// RAII helper for tests that must change a setting: restores it on exit.
template <typename T>
class settingGuard {
 public:
  settingGuard(T& target, T value) : setting(target), saved(target) {
    target = value;
  }
  ~settingGuard() { setting = saved; }
  settingGuard(const settingGuard&) = delete;
  settingGuard& operator=(const settingGuard&) = delete;

 private:
  T& setting;
  T saved;
};

}  // namespace chaffsift

#endif
