#include "classifier/modelSummary.h"

#include <bit>
#include <cmath>

#include "classifier/journalSummary.h"
#include "platform/bigEndian.h"
#include "platform/crc32c.h"

namespace chaffsift {

namespace {

constexpr std::string_view magic = "CSJMODL1";

std::uint32_t at32(const char* p) {
  return static_cast<std::uint32_t>(decodeBigEndian(p, 4));
}

}  // namespace

std::string modelSummary::of(const learnedModel::standing& s,
                             const fileBinding& store,
                             std::string_view covered) {
  std::string out(magic);
  store.appendTo(out);
  appendBigEndian(out, covered.size(), 8);
  appendBigEndian(out, crc32c(covered), 4);
  appendBigEndian(out, std::bit_cast<std::uint64_t>(s.bias), 8);
  appendBigEndian(out, s.learned[0], 8);
  appendBigEndian(out, s.learned[1], 8);
  appendBigEndian(out, s.counted[0], 8);
  appendBigEndian(out, s.counted[1], 8);
  appendBigEndian(out, s.next[0], 4);
  appendBigEndian(out, s.next[1], 4);
  appendBigEndian(out, s.slots.size() / learnedModel::standingSlotBytes, 4);
  appendBigEndian(out, crc32c(out), 4);
  out += s.slots;
  appendBigEndian(out, crc32c(s.slots), 4);
  return out;
}

bool modelSummary::attach(std::string_view bytes, const fileBinding& store,
                          std::string_view journal) {
  const std::size_t coveredEnd =
      journalSummary::coveredBy(bytes, magic, headerSize, store, journal);
  if (coveredEnd == 0) {
    return false;
  }
  const char* p = bytes.data() + magic.size() + fileBinding::encodedSize;
  learnedModel::standing s;
  s.bias = std::bit_cast<double>(decodeBigEndian(p + 12, 8));
  s.learned[0] = decodeBigEndian(p + 20, 8);
  s.learned[1] = decodeBigEndian(p + 28, 8);
  s.counted[0] = decodeBigEndian(p + 36, 8);
  s.counted[1] = decodeBigEndian(p + 44, 8);
  s.next[0] = at32(p + 52);
  s.next[1] = at32(p + 56);
  const std::uint64_t count = at32(p + 60);
  const std::size_t body = bytes.size() - headerSize - 4;
  if (!std::isfinite(s.bias) ||
      body != count * learnedModel::standingSlotBytes) {
    return false;
  }
  // Scores read these weights as they read the table's: sorted, in the
  // table, finite.
  const char* slots = bytes.data() + headerSize;
  for (std::uint64_t i = 0; i < count; i++) {
    const char* e = slots + i * learnedModel::standingSlotBytes;
    const std::uint32_t slot = at32(e);
    if (slot >> learnedModel::tableBits != 0 ||
        !std::isfinite(std::bit_cast<float>(at32(e + 4))) ||
        (i > 0 && at32(e - learnedModel::standingSlotBytes) >= slot)) {
      return false;
    }
  }
  s.slots = std::string_view(slots, body);
  end = coveredEnd;
  state = s;
  return true;
}

}  // namespace chaffsift
