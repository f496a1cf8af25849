// The summary beside a dictionary's journal (NAME.journal-summary): what the
// journal's leading learnings added to each word and to each kind's
// message count, kept by the writer that appends them. A classification
// looks its message's words up here and reads only the journal's records
// past what the summary covers, instead of every token of the journal.
//
// It ends at the journal's first forgetting, whose effect depends on the
// counts it meets. It is only a shortcut: one whose store, covered journal
// bytes or own checksums do not match is left unread, and the journal is
// read whole as without it.
//
// Layout, numbers most significant byte first: "CSJSUMM1", the store's
// binding (32), where the covered records end (8), CRC-32C of the journal's
// bytes up to there (4), the steps covered (8), mail and junk messages
// added (8 each), the words (4), CRC-32C of all this (4); then for each
// word, sorted by its FNV-1a hash and then by its bytes, the hash (4) and
// where it begins among the words (4); then the words: mail and junk
// occurrences added (4 each), length (4), bytes; last, CRC-32C of the
// places and words (4).
#ifndef CHAFFSIFT_CLASSIFIER_JOURNALSUMMARY_H
#define CHAFFSIFT_CLASSIFIER_JOURNALSUMMARY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/dictionaryWord.h"
#include "platform/fileBinding.h"

namespace chaffsift {

class journalSummary {
 public:
  static std::string nameFor(const std::string& store) {
    return store + ".journal-summary";
  }
  static constexpr std::size_t headerSize =
      8 + fileBinding::encodedSize + 8 + 4 + 8 + 8 + 8 + 4 + 4;

  // What every summary beside a journal begins and ends with: its kind's
  // magic (8), the store's binding, where the covered records end (8), the
  // CRC-32C of the journal's bytes up to there (4), and, after its own
  // fields, a CRC-32C of the header's first headerBytes - 4 bytes; last, a
  // CRC-32C of the body between. Where the covered records end, when the
  // bytes are whole, made for this store and cover the start of these
  // journal bytes exactly; 0 otherwise.
  static std::size_t coveredBy(std::string_view bytes,
                               std::string_view kindMagic,
                               std::size_t headerBytes,
                               const fileBinding& store,
                               std::string_view journal);

  // Takes the summary's bytes, which must stay valid while it is used,
  // when they are whole, made for this store and cover the start of these
  // journal bytes exactly; false, and nothing taken, otherwise.
  bool attach(std::string_view bytes, const fileBinding& store,
              std::string_view journal);
  bool attached() const { return !data.empty(); }

  // Where in the journal the records it does not cover begin.
  std::size_t coveredEnd() const { return end; }
  std::uint64_t steps() const { return stepCount; }
  std::uint32_t messages(dictionaryWord::mailCategory label) const {
    return added[label];
  }
  // The occurrences the covered learnings added to the word, under each
  // label; false for a word none of them named.
  bool find(std::string_view word, std::uint32_t& mail,
            std::uint32_t& junk) const;

  // The summary of the journal (its bytes, bound to the store) from its
  // start to its first forgetting: this one extended by the records past
  // it when it is attached to the same bytes, else made afresh. Empty when
  // it would cover no more than this one.
  std::string extended(std::string_view journal,
                       const fileBinding& store) const;

 private:
  std::string_view data;
  std::size_t end = 0;
  std::uint32_t journalChecksum = 0;
  std::uint64_t stepCount = 0;
  std::uint32_t added[2] = {0, 0};
  std::uint32_t wordCount = 0;
  const char* places = nullptr;
  const char* words = nullptr;
};

}  // namespace chaffsift

#endif
