// What a store has learned, message by message: the identity of every
// message trained into it and how many times under each label, so that
// undoing takes back only what was learned. Kept beside the store in
// NAME.trained, bound to the store file it describes. A label whose
// history is not known (a store written before records were kept, read
// from CSV, merged with one without record) is not complete, and undoing
// under it is not checked.
#ifndef CHAFFSIFT_CLASSIFIER_TRAININGRECORD_H
#define CHAFFSIFT_CLASSIFIER_TRAININGRECORD_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionaryWord.h"
#include "platform/fileBinding.h"
#include "platform/sharedBytes.h"

namespace chaffsift {

class trainingRecord {
 public:
  // A store that starts from nothing has a complete, empty record.
  trainingRecord() = default;

  // Whether everything learned under the label is known.
  bool complete(dictionaryWord::mailCategory label) const {
    return known[label];
  }
  bool completeForAny() const { return known[0] || known[1]; }
  // Distinct messages recorded.
  std::size_t size() const;

  // How many times the message was learned under the label, not yet undone.
  std::uint32_t times(std::uint64_t identity,
                      dictionaryWord::mailCategory label) const;
  void learned(std::uint64_t identity, dictionaryWord::mailCategory label,
               std::uint32_t count = 1);
  // Takes back up to count learnings; returns how many there were.
  std::uint32_t forgotten(std::uint64_t identity,
                          dictionaryWord::mailCategory label,
                          std::uint32_t count = 1);
  // One learning or undoing of a message, as a journal keeps it.
  struct step {
    std::uint64_t identity;
    dictionaryWord::mailCategory label;
    std::uint32_t count;
    bool forgetting;
  };
  // The steps in their order, as learned() and forgotten() one by one
  // would, in one pass over the record: a journal's few hundred steps
  // would otherwise move the record's entries once each.
  void apply(const std::vector<step>& steps);
  // Everything under the label is forgotten: nothing is left to know.
  void forgetLabel(dictionaryWord::mailCategory label);
  // The history is no longer known (a store without record was merged in).
  void lose();
  // Another store was merged in: the counts add, and a label stays complete
  // only where both records are.
  void merge(const trainingRecord& other);
  void merge(trainingRecord&& other);

  // The file's bytes, bound to the store it describes.
  std::string encode(const fileBinding& store) const;
  // Reads a record file made for exactly this store; false, with record
  // left alone, when the bytes are damaged or bound to another file.
  static bool decode(std::string_view bytes, const fileBinding& store,
                     trainingRecord& record);
  // The same from the record file of that name, mapped: its pages are
  // the system's cached ones, where reading it would copy every one.
  // False for a missing file, or a link or anything else not a regular
  // file (which is not opened).
  static bool decodeFile(const std::string& name, const fileBinding& store,
                         trainingRecord& record);
  static std::string nameFor(const std::string& store) {
    return store + ".trained";
  }

  // Past this many distinct messages the record is given up (the history
  // becomes unknown), so that its file stays within 16 bytes a message of a
  // bounded count.
  static constexpr std::size_t maxMessages = std::size_t{1} << 24;

 private:
  struct entry {
    std::uint64_t identity;
    std::uint32_t times[2];
  };
  // An entry as the file lays it out.
  static entry entryAt(const char* p);
  // The entries, read or changed, in order; the file's bytes while read
  // and not changed since.
  std::vector<entry> all() const;
  // Entries taken out of the file's bytes into memory, for a change that
  // needs them all.
  void materialize();
  // What is recorded of one message (counts 0 for none), and that changed.
  entry current(std::uint64_t identity) const;
  void set(const entry& e);

  // In ascending order of identity; no entry has both counts 0.
  std::vector<entry> entries;
  // A record read from its file stays there: a training that asks about
  // one message, and notes one, need not decode tens of thousands of
  // entries. fileEntries holds them as the file does (sorted), in the
  // file's bytes, which fileBytes keeps; changed what is recorded since of
  // the messages it names (counts 0: none).
  bool inFile = false;
  std::shared_ptr<const void> fileBytes;
  std::string_view fileEntries;
  // Checks the bytes and reads them into record, which keeps them.
  static bool decodeKept(sharedBytes file, const fileBinding& store,
                         trainingRecord& record);
  std::map<std::uint64_t, entry> changed;
  bool known[2] = {true, true};
};

}  // namespace chaffsift

#endif
