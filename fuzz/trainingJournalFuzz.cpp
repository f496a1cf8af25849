// Arbitrary bytes as a store's journal, as they are and behind a valid
// header (so that mutations reach the records), and as a training record:
// the reader takes whole records only, every record it takes writes back
// as the same bytes, the reading for the record alone agrees, replaying
// them into a dictionary and a record ends well, and a record file is
// read back exactly as it is written; a message rated from the journal
// unreplayed, with or without its summary, is rated as the replayed
// dictionary rates it.
#include <memory>
#include <string>
#include <vector>

#include "classifier/dictionaryMethod.h"
#include "classifier/journalSummary.h"
#include "classifier/trainingJournal.h"
#include "classifier/trainingRecord.h"
#include "dictionary/dictionary.h"
#include "fuzzSupport.h"

using namespace chaffsift;

namespace {

const fileBinding store{1, 2, 3, 4};

void exercise(const std::string& bytes) {
  const trainingJournal::contents read = trainingJournal::parse(bytes, store);
  if (!read.bound) {
    FUZZ_CHECK(read.entries.empty());
    return;
  }
  FUZZ_CHECK(read.validEnd >= trainingJournal::headerSize &&
             read.validEnd <= bytes.size());
  std::string again = trainingJournal::header(store);
  for (const journalEntry& e : read.entries) {
    trainingJournal::appendRecord(again, e);
  }
  FUZZ_CHECK(again == bytes.substr(0, read.validEnd));
  // What a writer reads for its record alone ends at the same place and
  // knows the same messages.
  const trainingJournal::contents light =
      trainingJournal::parse(bytes, store, false);
  FUZZ_CHECK(light.validEnd == read.validEnd &&
             light.entries.size() == read.entries.size());
  for (std::size_t i = 0; i < light.entries.size(); i++) {
    FUZZ_CHECK(light.entries[i].message.identity() ==
               read.entries[i].message.identity());
  }

  dictionary words;
  dictionaryMethod method(words);
  trainingJournal::replay(read.entries, method);
  method.settle();
  trainingRecord record;
  trainingJournal::replay(read.entries, record);

  // Rating a message from the journal unreplayed gives what the replayed
  // dictionary gives: a message of the journal's first tokens and one more.
  tokenizedMessage probe;
  for (const journalEntry& e : read.entries) {
    for (std::size_t i = 0; i < e.message.size() && probe.size() < 20; i++) {
      probe.slot().set(e.message.token(i), 0, 0, -1);
      probe.add();
    }
  }
  probe.slot().set("zzzz-nowhere", 0, 0, -1);
  probe.add();
  const sharedBytes shared = sharedBytes::of(bytes);
  dictionary deferredWords;
  dictionaryMethod deferred(deferredWords);
  deferred.deferJournal(shared, store);
  dictionary replayedWords;
  dictionaryMethod replayed(replayedWords);
  replayed.deferJournal(shared, store);
  replayed.applyJournal();
  std::vector<std::string> deferredLines;
  std::vector<std::string> replayedLines;
  const double replayedRating =
      replayed.explain(probe, nullptr, &replayedLines);
  FUZZ_CHECK(deferred.explain(probe, nullptr, &deferredLines) ==
             replayedRating);
  FUZZ_CHECK(deferredLines == replayedLines);

  // With the summary its writer keeps, and with the journal's own bytes
  // taken for one (left unread, or read without harm), the same.
  for (const std::string& summary :
       {journalSummary().extended(bytes, store), bytes}) {
    dictionary summedWords;
    dictionaryMethod summed(summedWords);
    summed.deferJournal(shared, store, sharedBytes::of(summary));
    std::vector<std::string> summedLines;
    FUZZ_CHECK(summed.explain(probe, nullptr, &summedLines) == replayedRating);
    FUZZ_CHECK(summedLines == replayedLines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::bytesOf(data, size);
  exercise(bytes);
  exercise(trainingJournal::header(store) + bytes);

  trainingRecord record;
  if (trainingRecord::decode(bytes, store, record)) {
    FUZZ_CHECK(record.encode(store) == bytes);
  }
  return 0;
}
