// Arbitrary bytes as a learned model file, as they are and with their
// checksums made to match (so that mutations reach the checks behind them):
// attach, score a fixed message, load what the model keeps, write the model
// and read it back, then train one message more, take it back and score
// again. A score is never NaN, and what loads writes back as it was read.
#include <cmath>
#include <sstream>

#include "classifier/learnedModel.h"
#include "classifier/legacyModel.h"
#include "fuzzSupport.h"

using namespace chaffsift;

namespace {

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
  FUZZ_CHECK(bytes[19] != 4 || written == bytes);

  learnedModel again;
  FUZZ_CHECK(again.attach(written.data(), written.size()) ==
             learnedModel::Attached);
  FUZZ_CHECK(again.score(fixedMessage()) == m.score(fixedMessage()));
  FUZZ_CHECK(again.loadState());
  FUZZ_CHECK(bytesOf(again) == written);

  again.train(fixedMessage(), true);
  checkScore(again);
  again.forget(fixedMessage(), true);
  checkScore(again);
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
  return 0;
}
