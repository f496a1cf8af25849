// Arbitrary bytes as a learned model file, as they are and with their
// checksums made to match (so that mutations reach the checks behind them):
// attach, score a fixed message, load what the model keeps, write the model
// and read it back, then train one message more, take it back and score
// again. A score is never NaN, and what loads writes back as it was read;
// the summary of the model trained scores as it does. The bytes are also
// taken for the summary of a model's journal.
#include <cmath>
#include <cstring>
#include <sstream>

#include "classifier/learnedModel.h"
#include "classifier/legacyModel.h"
#include "classifier/modelSummary.h"
#include "classifier/trainingJournal.h"
#include "fuzzSupport.h"

using namespace chaffsift;

namespace {

const fileBinding store{1, 2, 3, 4};

void summarized(const std::string& file, const learnedModel& trained);

// Tokens of the test fixtures' messages, so that some have weights in the
// seeds' tables, and one that is in none.
learnedModel::message fixedMessage() {
  learnedModel::message m;
  m.identity = 0x5EED;
  for (const char* token : {"Subject", "winner", "Free", "cash", "meeting",
                            "lunch", "zzzz-nowhere"}) {
    m.hashes.push_back(learnedModel::tokenHash(token));
  }
  return m;
}

void checkScore(const learnedModel& m) {
  const double z = m.score(fixedMessage());
  const double p = m.junkProbability(fixedMessage());
  FUZZ_CHECK(!std::isnan(z));
  FUZZ_CHECK(p >= 0 && p <= 1);
}

std::string bytesOf(const learnedModel& m) {
  std::ostringstream out;
  m.write(out);
  return out.str();
}

void exercise(const std::string& bytes) {
  learnedModel m;
  if (m.attach(bytes.data(), bytes.size()) != learnedModel::Attached) {
    // Refused, and left empty as it was.
    FUZZ_CHECK(m.learnedCount() == 0 && !m.statePending());
    return;
  }
  checkScore(m);
  if (!m.loadState()) {
    FUZZ_CHECK(m.statePending());
    checkScore(m);
    return;
  }
  const std::string written = bytesOf(m);
  // Byte 19 is the low byte of the version: the current format comes back
  // byte for byte.
  FUZZ_CHECK(bytes[19] != 5 || written == bytes);

  learnedModel again;
  FUZZ_CHECK(again.attach(written.data(), written.size()) ==
             learnedModel::Attached);
  FUZZ_CHECK(again.score(fixedMessage()) == m.score(fixedMessage()));
  FUZZ_CHECK(again.loadState());
  FUZZ_CHECK(bytesOf(again) == written);

  again.train(fixedMessage(), true);
  checkScore(again);
  summarized(written, again);
  again.forget(fixedMessage(), true);
  checkScore(again);
}

// The summary of a model trained after the file it was attached to: the
// file with the summary scores as that model does.
void summarized(const std::string& file, const learnedModel& trained) {
  learnedModel::standing now;
  std::string slots;
  if (!trained.standingNow(now, slots)) {
    return;
  }
  const std::string journal = trainingJournal::header(store);
  const std::string summary = modelSummary::of(now, store, journal);
  modelSummary s;
  FUZZ_CHECK(s.attach(summary, store, journal));
  learnedModel fromSummary;
  FUZZ_CHECK(fromSummary.attach(file.data(), file.size()) ==
             learnedModel::Attached);
  FUZZ_CHECK(fromSummary.standOn(s.standing()));
  FUZZ_CHECK(fromSummary.score(fixedMessage()) ==
             trained.score(fixedMessage()));
}

// Arbitrary bytes as the bias and slots of a model journal's summary, its
// checksums made to match: what attach takes scores never NaN.
void asSummary(const std::string& bytes, const std::string& model) {
  learnedModel::standing made;
  if (bytes.size() >= 8) {
    std::memcpy(&made.bias, bytes.data(), 8);
    const std::size_t slots = bytes.size() - 8;
    made.slots = std::string_view(bytes).substr(
        8, slots - slots % learnedModel::standingSlotBytes);
  }
  const std::string journal = trainingJournal::header(store);
  const std::string summary = modelSummary::of(made, store, journal);
  learnedModel m;
  modelSummary s;
  FUZZ_CHECK(m.attach(model.data(), model.size()) == learnedModel::Attached);
  if (s.attach(summary, store, journal)) {
    FUZZ_CHECK(m.standOn(s.standing()));
    checkScore(m);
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
  std::string sealed = bytes;
  if ((learnedModel::sealChecksums(sealed) ||
       legacyModel::sealChecksums(sealed)) &&
      sealed != bytes) {
    exercise(sealed);
  }
  static const std::string someModel = [] {
    learnedModel m;
    m.train(fixedMessage(), true);
    return bytesOf(m);
  }();
  asSummary(bytes, someModel);
  return 0;
}
