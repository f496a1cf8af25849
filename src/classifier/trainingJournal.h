// The journal beside a store (NAME.journal): every training and undoing
// since the store was last written whole, appended one message at a time
// instead of rewriting the store. It is bound to the exact store file it
// extends; each record carries its own checksum, so a record cut short by
// a crash or a full disk is known and left out, and the records before it
// still count. Replaying calls the scoring method's learn, forget and
// countMessages in order, whatever the method.
//
// Layout, numbers most significant byte first: "CSJOURN1", the store's
// binding (32 bytes), CRC-32C of those 40 bytes; then records: payload
// length (4), payload, CRC-32C of length and payload (4). A payload: the
// step (0 learn, 1 forget), the label (0 mail, 1 junk), the message's
// identity (8), the messages it counts for (4), its distinct tokens (4),
// each token's length (4), text and occurrences (4).
#ifndef CHAFFSIFT_CLASSIFIER_TRAININGJOURNAL_H
#define CHAFFSIFT_CLASSIFIER_TRAININGJOURNAL_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classifier/scoringMethod.h"
#include "classifier/tokenizedMessage.h"
#include "classifier/trainingRecord.h"
#include "dictionary/dictionaryWord.h"
#include "platform/fileBinding.h"

namespace chaffsift {

// One message learned or forgotten.
struct journalEntry {
  bool forgetting;
  dictionaryWord::mailCategory label;
  tokenizedMessage message;  // with its identity
  // The messages it adds to the label's count: 1 for a message, any
  // number for messages without tokens, 0 where the reader counted fewer
  // messages than it found tokens for.
  std::uint32_t counted = 1;
};

class trainingJournal {
 public:
  static std::string nameFor(const std::string& store) {
    return store + ".journal";
  }
  static constexpr std::size_t headerSize = 8 + fileBinding::encodedSize + 4;
  // A record longer than this is taken for damage.
  static constexpr std::size_t maxPayload = std::size_t{64} << 20;

  // The header of a journal that extends this store.
  static std::string header(const fileBinding& store);
  // One record, appended to out.
  static void appendRecord(std::string& out, const journalEntry& entry);

  // What reading a journal's bytes found.
  struct contents {
    // The header is whole and bound to the store: the records count.
    bool bound = false;
    std::vector<journalEntry> entries;
    // Where the last whole record ends: what follows, a writer leaves out.
    std::size_t validEnd = 0;
  };
  // Without tokens the entries are for the record alone (a writer that
  // has not read its store needs no more): each message's identity and,
  // as counted, how many times the record takes it.
  static contents parse(std::string_view bytes, const fileBinding& store,
                        bool withTokens = true);

  // What a reader that needs only some tokens is handed: each step, then
  // each of its tokens, of the records parse would take, in order, from
  // the record that begins at from. A step the visitor refuses (false)
  // ends the visit before its tokens; visit returns where the last record
  // taken ends (from, if none), or 0 for a journal not bound to the store.
  class stepVisitor {
   public:
    virtual ~stepVisitor() = default;
    virtual bool step(bool forgetting, dictionaryWord::mailCategory label,
                      std::uint32_t counted, bool hasTokens) = 0;
    virtual void token(std::string_view text, std::uint32_t times) = 0;
  };
  static std::size_t visit(std::string_view bytes, const fileBinding& store,
                           stepVisitor& visitor, std::size_t from = headerSize);

  // The journal file's bytes; empty when it is missing, or not a regular
  // file (links are not followed).
  static std::string readFile(const std::string& name);
  // Appends records to the journal of the store: after the last whole
  // record of a bound journal, or, when there is none (missing, stale, a
  // link, a pipe) or a torn tail follows it, as a journal written whole
  // beside the store with the store's permission bits (the whole records
  // kept). A journal file is never cut in place: once written it only
  // grows, so a reader may map it. Flushed to disk before it returns;
  // false when that failed.
  static bool append(const std::string& name, const fileBinding& store,
                     const contents& current, std::string_view records,
                     mode_t storeMode);

  // The entries' steps on the method, in order, and on the record when one
  // is given.
  static void replay(const std::vector<journalEntry>& entries,
                     scoringMethod& method);
  static void replay(const std::vector<journalEntry>& entries,
                     trainingRecord& record);
  // The entries as steps of the record, for a replay on it later.
  static std::vector<trainingRecord::step> recordSteps(
      const std::vector<journalEntry>& entries);
};

}  // namespace chaffsift

#endif
