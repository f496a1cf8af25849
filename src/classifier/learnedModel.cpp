#include "classifier/learnedModel.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>

#include "platform/bigEndian.h"
#include "platform/crc32c.h"
#include "platform/fnv1a.h"

namespace chaffsift {

namespace {

// The file: magic, version 6, table bits, bias, mail and junk messages
// learned, the messages kept of each kind, where each kind's next revisit
// is, the trainings of the window, the mail and junk messages counted, the
// bytes after the block checksums, and the checksums of the block
// checksums, of those bytes and of the header before them; then the table:
// the weights (float bits), the mail counts and the junk counts; then the
// CRC-32C of each block of blockBytes of the table; then the kept
// messages, mail first, and the window's trainings, oldest first. Every
// number most significant byte first. Version 5 is the same, of a model
// whose evidence is the mean over all a message's features (it is written
// back as version 5: its weights were learned beside that evidence);
// version 4 is version 5 with one checksum of the whole table instead of
// the blocks'; version 3 is version 4 without the messages counted and the
// counts.
constexpr const char (&magic)[16] = modelMagic;
constexpr std::uint32_t formatVersion = 6;
constexpr std::uint32_t meanEvidenceVersion = 5;
constexpr std::size_t tableSlots = std::size_t{1} << learnedModel::tableBits;
constexpr std::size_t weightBytes = 4 * tableSlots;
// A classification reads some thousand slots of the 6 MiB table: it checks
// the blocks it reads, not the whole table (which cost it more than all
// else it does). Small blocks keep that to a few hundred kilobytes.
constexpr std::size_t blockBytes = 128;

struct fileLayout {
  std::size_t headerSize;
  std::size_t countedAt;  // 0: no counts
  std::size_t restBytesAt;
  std::size_t tableBytes;
  std::size_t blockSumBytes;  // 0: one checksum of the whole table
  std::size_t tableChecksumAt() const { return restBytesAt + 8; }
  std::size_t restChecksumAt() const { return restBytesAt + 12; }
  std::size_t headerChecksumAt() const { return restBytesAt + 16; }
  std::size_t restAt() const { return headerSize + tableBytes + blockSumBytes; }
};
constexpr fileLayout current{104, 68, 84, 3 * weightBytes,
                             4 * (3 * weightBytes / blockBytes)};
constexpr fileLayout wholeTableSum{104, 68, 84, 3 * weightBytes, 0};
constexpr fileLayout beforeCounts{88, 0, 68, weightBytes, 0};

// Four bytes of a float, most significant first: finite unless its eight
// exponent bits, which straddle the first two bytes, are all ones.
bool finiteFloatAt(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return (b[0] & 0x7F) != 0x7F || (b[1] & 0x80) == 0;
}

float floatAt(const char* p) {
  return std::bit_cast<float>(
      static_cast<std::uint32_t>(decodeBigEndian(p, 4)));
}

std::uint32_t slotOf(std::uint32_t featureHash) {
  return (featureHash * 0x9E3779B1u) >> (32 - learnedModel::tableBits);
}

}  // namespace

std::uint32_t learnedModel::tokenHash(std::string_view text) {
  const std::uint32_t h = fnv1a32(text);
  return h == 0 ? 1 : h;
}

double learnedModel::sigmoid(double z) {
  z = std::clamp(z, -700.0, 700.0);
  // e^-z = 2^k e^r with |r| <= ln2 / 2; ln 2 in two parts keeps r exact.
  const double x = -z;
  const double k = std::floor(x * 1.4426950408889634 + 0.5);
  const double r =
      (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
  double term = 1;
  double sum = 1;
  for (int n = 1; n <= 14; n++) {
    term = term * r / n;
    sum = sum + term;
  }
  const double e = std::ldexp(sum, static_cast<int>(k));
  return 1 / (1 + e);
}

double learnedModel::logarithm(double x) {
  // x = m 2^e with m in [1/sqrt 2, sqrt 2); log m = 2 atanh t with
  // t = (m - 1) / (m + 1), |t| < 0.172, by its series.
  int e = 0;
  double m = std::frexp(x, &e);  // m in [0.5, 1)
  if (m < 0.70710678118654752440) {
    m = m * 2;
    e = e - 1;
  }
  const double t = (m - 1) / (m + 1);
  const double t2 = t * t;
  double power = t;
  double sum = t;
  for (int n = 3; n <= 29; n += 2) {
    power = power * t2;
    sum = sum + power / n;
  }
  return e * 6.93147180559945286227e-01 + 2 * sum;
}

namespace {

// log(c + countPrior), kept once computed for the counts of up to some
// hundred thousand messages: the same bits as computing it again, where a
// replayed training asks for thousands. The tables are untouched memory
// until a count asks: a classification asks for a few hundred counts, and
// should not pay for a table made whole.
double logOfCount(std::uint32_t c) {
  constexpr std::size_t kept = std::size_t{1} << 17;
  static double known[kept];
  static bool have[kept];
  if (c < kept && have[c]) {
    return known[c];
  }
  const double log = learnedModel::logarithm(static_cast<double>(c) +
                                             learnedModel::countPrior);
  if (c < kept) {
    known[c] = log;
    have[c] = true;
  }
  return log;
}

// Slots in ascending order, by two passes of a radix sort on their low and
// high bits: every training sorts the slots of 17 messages, and this is
// several times cheaper than comparing them.
void sortSlots(std::vector<std::uint32_t>& slots) {
  constexpr unsigned lowBits = 10;
  constexpr unsigned highBits = learnedModel::tableBits - lowBits;
  static_assert(highBits <= lowBits);
  std::vector<std::uint32_t> other(slots.size());
  const auto pass = [](const std::vector<std::uint32_t>& from,
                       std::vector<std::uint32_t>& to, unsigned shift) {
    std::uint32_t start[(1u << lowBits) + 1] = {};
    constexpr std::uint32_t mask = (1u << lowBits) - 1;
    for (const std::uint32_t s : from) {
      start[((s >> shift) & mask) + 1]++;
    }
    for (std::size_t b = 1; b < std::size(start); b++) {
      start[b] += start[b - 1];
    }
    for (const std::uint32_t s : from) {
      to[start[(s >> shift) & mask]++] = s;
    }
  };
  pass(slots, other, 0);
  pass(other, slots, lowBits);
}

}  // namespace

std::vector<std::uint32_t> learnedModel::featureSlots(
    const std::vector<std::uint32_t>& hashes, bool ordered) {
  const std::size_t n = std::min(hashes.size(), maxTokens);
  std::vector<std::uint32_t> slots;
  slots.reserve(2 * n);
  for (std::size_t i = 0; i < n; i++) {
    slots.push_back(slotOf(hashes[i]));
    // A pair says what a token alone cannot: "click here" against "here".
    if (ordered && i > 0) {
      slots.push_back(slotOf((hashes[i - 1] * 0x85EBCA6Bu) ^ hashes[i]));
    }
  }
  sortSlots(slots);
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

namespace {

// The header's numbers that sealing and attaching both need.
bool sizesAddUp(const char* data, std::size_t size, const fileLayout& f) {
  return size >= f.restAt() &&
         decodeBigEndian(data + 20, 4) == learnedModel::tableBits &&
         decodeBigEndian(data + f.restBytesAt, 8) == size - f.restAt();
}

// Whether every weight of these table bytes, whole words in the machine's
// order, is finite: a float is not when its eight exponent bits, the low
// seven of its first byte and the top one of its second, are all ones.
bool finiteWeights(const char* table, std::size_t bytes) {
  const std::uint32_t exponent =
      std::endian::native == std::endian::little ? 0x807Fu : 0x7F800000u;
  std::uint32_t notFinite = 0;
  for (std::size_t at = 0; at < bytes; at += 4) {
    std::uint32_t bits;
    std::memcpy(&bits, table + at, 4);
    notFinite |= (bits & exponent) == exponent ? 1u : 0u;
  }
  return notFinite == 0;
}

// The block checksums of a table, as the file keeps them.
std::string blockSumsOf(std::string_view table) {
  std::vector<std::uint32_t> each(table.size() / blockBytes);
  crc32cOfBlocks(table, blockBytes, each.data());
  std::string sums(4 * each.size(), '\0');
  for (std::size_t b = 0; b < each.size(); b++) {
    encodeBigEndian(&sums[4 * b], each[b], 4);
  }
  return sums;
}

}  // namespace

bool learnedModel::sealChecksums(std::string& bytes) {
  if (bytes.size() < current.headerSize ||
      std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
    return false;
  }
  const std::uint64_t version = decodeBigEndian(&bytes[16], 4);
  if (version < meanEvidenceVersion || version > formatVersion ||
      !sizesAddUp(bytes.data(), bytes.size(), current)) {
    return false;
  }
  const std::string sums = blockSumsOf(
      std::string_view(bytes).substr(current.headerSize, current.tableBytes));
  bytes.replace(current.headerSize + current.tableBytes, sums.size(), sums);
  const std::string_view all(bytes);
  encodeBigEndian(&bytes[current.tableChecksumAt()], crc32c(sums), 4);
  encodeBigEndian(&bytes[current.restChecksumAt()],
                  crc32c(all.substr(current.restAt())), 4);
  encodeBigEndian(&bytes[current.headerChecksumAt()],
                  crc32c(all.substr(0, current.headerChecksumAt())), 4);
  return true;
}

void learnedModel::appendKept(std::string& out, const kept& k) {
  appendBigEndian(out, k.identity, 8);
  out += static_cast<char>(k.ordered ? 1 : 0);
  if (k.raw != nullptr) {
    appendBigEndian(out, k.count, 4);
    out.append(k.raw, 4 * std::size_t{k.count});
    return;
  }
  appendBigEndian(out, k.hashes.size(), 4);
  for (std::uint32_t h : k.hashes) {
    appendBigEndian(out, h, 4);
  }
}

bool learnedModel::readKept(const char*& p, const char* end, kept& k) {
  if (end - p < 13) {
    return false;
  }
  k.identity = decodeBigEndian(p, 8);
  const auto flag = static_cast<unsigned char>(p[8]);
  const std::size_t n = decodeBigEndian(p + 9, 4);
  p += 13;
  if (flag > 1 || static_cast<std::size_t>(end - p) / 4 < n) {
    return false;
  }
  k.ordered = flag == 1;
  k.raw = p;
  k.count = static_cast<std::uint32_t>(n);
  p += 4 * n;
  return true;
}

std::vector<std::uint32_t> learnedModel::slotsOf(const kept& k) {
  if (k.raw == nullptr) {
    return featureSlots(k.hashes, k.ordered);
  }
  std::vector<std::uint32_t> hashes(k.count);
  for (std::uint32_t i = 0; i < k.count; i++) {
    hashes[i] = static_cast<std::uint32_t>(decodeBigEndian(k.raw + 4 * i, 4));
  }
  return featureSlots(hashes, k.ordered);
}

const char* learnedModel::stoodOn(std::uint32_t slot) const {
  // A binary search of the standing's sorted slots.
  std::size_t low = 0;
  std::size_t high = standingSlots.size() / standingSlotBytes;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const char* e = standingSlots.data() + middle * standingSlotBytes;
    const auto at = static_cast<std::uint32_t>(decodeBigEndian(e, 4));
    if (at == slot) {
      return e;
    }
    if (at < slot) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

bool learnedModel::blockSound(std::size_t at) const {
  const std::size_t block = at / blockBytes;
  std::uint64_t& checked = checkedBlocks[block / 64];
  const std::uint64_t bit = std::uint64_t{1} << (block % 64);
  if ((checked & bit) != 0) {
    return true;
  }
  const char* start = fileTable + block * blockBytes;
  if (crc32c({start, blockBytes}) !=
          decodeBigEndian(blockSums + 4 * block, 4) ||
      (at < weightBytes && !finiteWeights(start, blockBytes))) {
    damagedTable = true;
    return false;
  }
  checked |= bit;
  return true;
}

bool learnedModel::wholeTableSound() const {
  if (blockSums == nullptr) {
    return true;
  }
  // All the blocks at once, as writing sums them.
  if (blockSumsOf({fileTable, current.tableBytes}) !=
          std::string_view(blockSums, current.blockSumBytes) ||
      !finiteWeights(fileTable, weightBytes)) {
    damagedTable = true;
    return false;
  }
  std::fill(checkedBlocks.begin(), checkedBlocks.end(), ~std::uint64_t{0});
  return true;
}

std::uint32_t learnedModel::fileWord(std::size_t at) const {
  if (blockSums != nullptr && !blockSound(at)) {
    return 0;
  }
  return static_cast<std::uint32_t>(decodeBigEndian(fileTable + at, 4));
}

float learnedModel::weight(std::uint32_t slot) const {
  if (!weights.empty()) {
    return weights[slot];
  }
  if (const char* e = stoodOn(slot)) {
    return floatAt(e + 4);
  }
  return fileTable == nullptr
             ? 0.0f
             : std::bit_cast<float>(fileWord(4 * std::size_t{slot}));
}

std::uint32_t learnedModel::count(bool isJunk, std::uint32_t slot) const {
  // Training asks for millions: the table in memory first, in a few
  // instructions.
  if (!counts[isJunk].empty()) {
    return counts[isJunk][slot];
  }
  return countUnowned(isJunk, slot);
}

std::uint32_t learnedModel::countUnowned(bool isJunk,
                                         std::uint32_t slot) const {
  if (const char* e = stoodOn(slot)) {
    return static_cast<std::uint32_t>(
        decodeBigEndian(e + (isJunk ? 12 : 8), 4));
  }
  return fileCounts == nullptr
             ? 0
             : fileWord((isJunk ? 2 : 1) * weightBytes + 4 * std::size_t{slot});
}

void learnedModel::ownWeights() {
  if (!weights.empty()) {
    return;
  }
  // Each table is filled whole right after it is made: from the file, in
  // whole words turned around, or with 0.
  const auto fill = [](auto& table, const char* from) {
    table.resize(tableSlots);
    if (from == nullptr) {
      std::fill(table.begin(), table.end(), 0);
      return;
    }
    for (std::size_t s = 0; s < tableSlots; s++) {
      std::uint32_t bits;
      std::memcpy(&bits, from + 4 * s, 4);
      if constexpr (std::endian::native == std::endian::little) {
        bits = __builtin_bswap32(bits);
      }
      table[s] = std::bit_cast<
          typename std::remove_reference_t<decltype(table)>::value_type>(bits);
    }
  };
  fill(counts[0], fileCounts);
  fill(counts[1], fileCounts == nullptr ? nullptr : fileCounts + weightBytes);
  fileCounts = nullptr;
  fill(weights, fileTable);
  fileTable = nullptr;
}

double learnedModel::score(const message& m) const {
  if (legacy.attached()) {
    std::vector<std::uint32_t> sorted = m.hashes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return legacy.score(sorted);
  }
  const std::vector<std::uint32_t> slots = featureSlots(m.hashes, m.ordered);
  double z = bias + evidence(slots);
  for (std::uint32_t s : slots) {
    z = z + weight(s);
  }
  return z;
}

double learnedModel::evidence(const std::vector<std::uint32_t>& slots) const {
  if (counted[0] == 0 || counted[1] == 0) {
    return 0;
  }
  const double messages =
      logarithm(static_cast<double>(counted[1]) + 2 * countPrior) -
      logarithm(static_cast<double>(counted[0]) + 2 * countPrior);
  if (meanEvidence) {
    double sum = 0;
    for (std::uint32_t s : slots) {
      sum = sum + (logOfCount(count(true, s)) - logOfCount(count(false, s)));
    }
    const double k = static_cast<double>(slots.size());
    return meanWeight * (sum - k * messages) / (k + 1);
  }
  // Farthest from 0 first, and of two as far the greater: an order of the
  // values alone, so that the same ones are chosen and added in the same
  // order on every machine, whatever the sort. Each ratio is sorted as its
  // distance from 0 (whose bits, as a number, sort as it does) and a bit
  // for its sign above 0: every training orders the features of 17
  // messages, and whole numbers sort several times faster than comparing
  // distances. Kept from call to call.
  thread_local std::vector<std::uint64_t> keys;
  keys.clear();
  double all = 0;
  for (std::uint32_t s : slots) {
    const double ratio =
        logOfCount(count(true, s)) - logOfCount(count(false, s)) - messages;
    all = all + ratio;
    keys.push_back(std::bit_cast<std::uint64_t>(std::fabs(ratio)) << 1 |
                   (ratio > 0 ? 1u : 0u));
  }
  const std::size_t n = std::min(strongestFeatures, keys.size());
  const auto end = keys.begin() + static_cast<std::ptrdiff_t>(n);
  std::nth_element(keys.begin(), end, keys.end(), std::greater<>());
  std::sort(keys.begin(), end, std::greater<>());
  double sum = 0;
  for (std::size_t i = 0; i < n; i++) {
    const double distance = std::bit_cast<double>(keys[i] >> 1);
    sum = sum + ((keys[i] & 1) != 0 ? distance : -distance);
  }
  return strongestWeight * sum / (static_cast<double>(n) + 1) +
         allWeight * all / (static_cast<double>(slots.size()) + 1);
}

void learnedModel::addCounts(const std::vector<std::uint32_t>& slots,
                             bool isJunk, bool add) {
  auto& c = counts[isJunk];
  for (std::uint32_t s : slots) {
    if (add) {
      c[s] = c[s] == UINT32_MAX ? c[s] : c[s] + 1;
    } else {
      c[s] = c[s] == 0 ? 0 : c[s] - 1;
    }
  }
  std::uint64_t& n = counted[isJunk];
  n = add ? n + 1 : (n == 0 ? 0 : n - 1);
}

std::size_t learnedModel::weightCount() const {
  if (legacy.attached()) {
    return legacy.weightCount();
  }
  std::size_t n = 0;
  for (std::size_t s = 0; s < tableSlots; s++) {
    n += weight(static_cast<std::uint32_t>(s)) != 0.0f ? 1 : 0;
  }
  return n;
}

void learnedModel::stepOn(const std::vector<std::uint32_t>& slots, bool isJunk,
                          unsigned passes) {
  // The counts do not change between passes: nor does their evidence.
  const double fromCounts = evidence(slots);
  for (unsigned pass = 0; pass < passes; pass++) {
    double z = bias + fromCounts;
    for (std::uint32_t s : slots) {
      z = z + weights[s];
    }
    // Train on or near an error only: a message already scored past the
    // margin on its side teaches nothing, which keeps a long run of one
    // kind from pushing every weight one way.
    if (isJunk ? z > margin : z < -margin) {
      return;
    }
    const double g = step * ((isJunk ? 1.0 : 0.0) - sigmoid(z));
    const auto change = static_cast<float>(g);
    bias = bias + biasShare * g;
    for (std::uint32_t s : slots) {
      if (recording != nullptr && savedIn[s] != recordingNumber) {
        savedIn[s] = recordingNumber;
        recording->oldWeights.emplace_back(s, weights[s]);
      }
      weights[s] = weights[s] + change;
    }
  }
}

void learnedModel::learnNew(kept m, bool isJunk, unsigned passes) {
  ownWeights();
  if (savedIn.empty()) {
    savedIn.assign(tableSlots, 0);
  }
  if (++recordingNumber == 0) {
    std::fill(savedIn.begin(), savedIn.end(), 0);
    recordingNumber = 1;
  }
  undo u{m, isJunk, bias, {next[0], next[1]}, false, {}, {}};
  recording = &u;
  const std::vector<std::uint32_t> slots = slotsOf(m);
  addCounts(slots, isJunk, true);
  stepOn(slots, isJunk, passes);
  // Revisiting recent messages of both kinds, the other kind first, keeps
  // a folder of one kind from making the model forget the other.
  rehearse(!isJunk);
  recording = nullptr;
  std::deque<kept>& ring = rings[isJunk];
  ring.push_back(std::move(m));
  if (ring.size() > ringCapacity) {
    u.evicted = true;
    u.evictedMessage = std::move(ring.front());
    ring.pop_front();
  }
  learned[isJunk]++;
  windowWeights += u.oldWeights.size();
  window.push_back(std::move(u));
  trimWindow();
}

void learnedModel::rehearse(bool firstKind) {
  for (unsigned r = 0; r < rehearsals; r++) {
    const bool kind = r % 2 == 0 ? firstKind : !firstKind;
    const std::deque<kept>& ring = rings[kind];
    if (ring.empty()) {
      break;
    }
    const kept& k = ring[next[kind] % ring.size()];
    next[kind]++;
    stepOn(slotsOf(k), kind, passesPerMessage);
  }
}

void learnedModel::trimWindow() {
  while (!window.empty() &&
         (window.size() > windowLength || windowWeights > windowWeightLimit)) {
    windowWeights -= window.front().oldWeights.size();
    window.pop_front();
  }
}

void learnedModel::rollBack(undo& u) {
  for (auto it = u.oldWeights.rbegin(); it != u.oldWeights.rend(); ++it) {
    weights[it->first] = it->second;
  }
  bias = u.oldBias;
  addCounts(slotsOf(u.learnedMessage), u.isJunk, false);
  next[0] = u.oldNext[0];
  next[1] = u.oldNext[1];
  std::deque<kept>& ring = rings[u.isJunk];
  if (!ring.empty()) {
    ring.pop_back();
  }
  if (u.evicted) {
    ring.push_front(std::move(u.evictedMessage));
  }
  if (learned[u.isJunk] > 0) {
    learned[u.isJunk]--;
  }
  windowWeights -= u.oldWeights.size();
}

void learnedModel::takeBack(std::size_t inWindow) {
  // Back to the state before that training, then the later ones again:
  // exactly the model that never learned it.
  ownWeights();
  std::vector<std::pair<kept, bool>> later;
  while (window.size() > inWindow) {
    undo& u = window.back();
    rollBack(u);
    if (window.size() > inWindow + 1) {
      later.emplace_back(std::move(u.learnedMessage), u.isJunk);
    }
    window.pop_back();
  }
  for (auto it = later.rbegin(); it != later.rend(); ++it) {
    learnNew(std::move(it->first), it->second);
  }
}

learnedModel::kept learnedModel::keptOf(const message& m) {
  // Only the first tokens count (see maxTokens): only they are kept.
  const auto n = static_cast<long>(std::min(m.hashes.size(), maxTokens));
  return {m.identity, m.ordered,
          std::vector<std::uint32_t>(m.hashes.begin(), m.hashes.begin() + n),
          nullptr, 0};
}

std::size_t learnedModel::findInWindow(std::uint64_t identity) const {
  for (std::size_t i = window.size(); i-- > 0;) {
    if (window[i].learnedMessage.identity == identity) {
      return i;
    }
  }
  return window.size();
}

void learnedModel::clearWindow() {
  window.clear();
  windowWeights = 0;
}

void learnedModel::train(const message& m, bool isJunk) {
  assert(!statePending());
  if (const std::size_t i = findInWindow(m.identity); i < window.size()) {
    if (window[i].isJunk != isJunk) {
      takeBack(i);
      learnNew(keptOf(m), isJunk);
    }
    return;
  }
  // A correction of a training past the window: the message leaves the
  // other kind's recent ones, which would teach it back, and is learned
  // until the model agrees with the user.
  const bool correction = dropKept(m.identity, !isJunk);
  if (correction) {
    uncount(m, !isJunk);
  }
  learnNew(keptOf(m), isJunk, correction ? correctionPasses : passesPerMessage);
}

void learnedModel::uncount(const message& m, bool isJunk) {
  if (learned[isJunk] > 0) {
    learned[isJunk]--;
  }
  ownWeights();
  addCounts(featureSlots(m.hashes, m.ordered), isJunk, false);
}

bool learnedModel::dropKept(std::uint64_t identity, bool isJunk) {
  std::deque<kept>& ring = rings[isJunk];
  for (std::size_t i = ring.size(); i-- > 0;) {
    if (ring[i].identity == identity) {
      ring.erase(ring.begin() + static_cast<long>(i));
      // The window's trainings revisited the messages as they were; with
      // one gone they could no longer be replayed exactly.
      clearWindow();
      return true;
    }
  }
  return false;
}

bool learnedModel::forget(const message& m, bool isJunk) {
  assert(!statePending());
  if (const std::size_t i = findInWindow(m.identity); i < window.size()) {
    if (window[i].isJunk != isJunk) {
      return false;
    }
    takeBack(i);
    return true;
  }
  uncount(m, isJunk);
  dropKept(m.identity, isJunk);
  // What it taught can no longer be told apart from what came after:
  // stepping away from it would pull every message like it along (200
  // messages taken back that way cost a good share of the junk caught).
  // Revisiting kept messages, its kind first, lets the model settle
  // without it.
  rehearse(isJunk);
  clearWindow();
  return false;
}

void learnedModel::forgetLabel(bool isJunk) {
  assert(!statePending());
  ownWeights();
  std::deque<kept> others = std::move(rings[!isJunk]);
  const std::uint64_t otherCount = learned[!isJunk];
  // The other kind's counts stay whole, all its messages' and not only
  // the kept ones'. Taking back one of the learnings below takes its
  // counts from these, as it should: those of the later ones, rolled back
  // and learned again, come back.
  auto otherCounts = std::move(counts[!isJunk]);
  const std::uint64_t otherCounted = counted[!isJunk];
  clear();
  for (kept& k : others) {
    learnNew(std::move(k), !isJunk);
  }
  learned[!isJunk] = otherCount;
  counts[!isJunk] = std::move(otherCounts);
  counted[!isJunk] = otherCounted;
}

learnedModel::attachResult learnedModel::attach(const char* data,
                                                std::size_t size) {
  if (size < sizeof magic || std::memcmp(data, magic, sizeof magic) != 0) {
    return NotAModel;
  }
  if (size < sizeof magic + 4) {
    return Damaged;
  }
  const std::uint64_t version = decodeBigEndian(data + 16, 4);
  if (legacyModel::isLegacy(data, size)) {
    legacyModel old;
    switch (old.attach(data, size)) {
      case legacyModel::Attached:
        clear();
        // Its messages are learned again from nothing: a new model's.
        meanEvidence = false;
        legacy = old;
        return Attached;
      case legacyModel::NotAModel:
        return NotAModel;
      case legacyModel::UnsupportedVersion:
        return UnsupportedVersion;
      case legacyModel::Damaged:
        return Damaged;
    }
  }
  if (version < 3 || version > formatVersion) {
    return UnsupportedVersion;
  }
  const fileLayout& f = version >= meanEvidenceVersion ? current
                        : version == 4                 ? wholeTableSum
                                                       : beforeCounts;
  if (size < f.headerSize ||
      crc32c({data, f.headerChecksumAt()}) !=
          decodeBigEndian(data + f.headerChecksumAt(), 4) ||
      !sizesAddUp(data, size, f)) {
    return Damaged;
  }
  const double fileBias = std::bit_cast<double>(decodeBigEndian(data + 24, 8));
  const std::uint64_t mailRing = decodeBigEndian(data + 48, 4);
  const std::uint64_t junkRing = decodeBigEndian(data + 52, 4);
  const std::uint64_t windowCount = decodeBigEndian(data + 64, 4);
  if (!std::isfinite(fileBias) || mailRing > ringCapacity ||
      junkRing > ringCapacity || windowCount > windowLength) {
    return Damaged;
  }
  std::uint64_t fileCounted[2] = {0, 0};
  if (f.countedAt != 0) {
    fileCounted[0] = decodeBigEndian(data + f.countedAt, 8);
    fileCounted[1] = decodeBigEndian(data + f.countedAt + 8, 8);
  }
  // Scoring reads the table straight from the file: every weight it reads
  // is checked, so that no score is NaN; here, or block by block as it
  // reads them.
  const char* table = data + f.headerSize;
  const char* sums = f.blockSumBytes == 0 ? nullptr : table + f.tableBytes;
  if (sums != nullptr
          ? crc32c({sums, f.blockSumBytes}) !=
                decodeBigEndian(data + f.tableChecksumAt(), 4)
          : crc32c({table, f.tableBytes}) !=
                    decodeBigEndian(data + f.tableChecksumAt(), 4) ||
                !finiteWeights(table, weightBytes)) {
    return Damaged;
  }
  clear();
  meanEvidence = version < formatVersion;
  fileTable = table;
  blockSums = sums;
  if (sums != nullptr) {
    checkedBlocks.assign(f.tableBytes / blockBytes / 64, 0);
  }
  if (f.countedAt != 0) {
    attachedTable = table;
    fileCounts = table + weightBytes;
    counted[0] = fileCounted[0];
    counted[1] = fileCounted[1];
  } else {
    countsPending = true;
  }
  bias = fileBias;
  learned[0] = decodeBigEndian(data + 32, 8);
  learned[1] = decodeBigEndian(data + 40, 8);
  next[0] = static_cast<std::uint32_t>(decodeBigEndian(data + 56, 4));
  next[1] = static_cast<std::uint32_t>(decodeBigEndian(data + 60, 4));
  pending = data + f.restAt();
  pendingEnd = data + size;
  pendingChecksum =
      static_cast<std::uint32_t>(decodeBigEndian(data + f.restChecksumAt(), 4));
  pendingRings[0] = static_cast<std::uint32_t>(mailRing);
  pendingRings[1] = static_cast<std::uint32_t>(junkRing);
  pendingWindow = static_cast<std::uint32_t>(windowCount);
  return Attached;
}

bool learnedModel::decode(const char* p, const char* end) {
  std::deque<kept> decodedRings[2];
  for (int kind = 0; kind < 2; kind++) {
    for (std::uint32_t i = 0; i < pendingRings[kind]; i++) {
      kept k;
      if (!readKept(p, end, k)) {
        return false;
      }
      decodedRings[kind].push_back(std::move(k));
    }
  }
  std::deque<undo> decodedWindow;
  std::size_t remembered = 0;
  for (std::uint32_t i = 0; i < pendingWindow; i++) {
    undo u{};
    if (!readKept(p, end, u.learnedMessage) || end - p < 17) {
      return false;
    }
    const auto flags = static_cast<unsigned char>(p[0]);
    u.isJunk = (flags & 1) != 0;
    u.evicted = (flags & 2) != 0;
    u.oldBias = std::bit_cast<double>(decodeBigEndian(p + 1, 8));
    u.oldNext[0] = static_cast<std::uint32_t>(decodeBigEndian(p + 9, 4));
    u.oldNext[1] = static_cast<std::uint32_t>(decodeBigEndian(p + 13, 4));
    p += 17;
    if (flags > 3 || !std::isfinite(u.oldBias) ||
        (u.evicted && !readKept(p, end, u.evictedMessage)) || end - p < 4) {
      return false;
    }
    const std::size_t n = decodeBigEndian(p, 4);
    p += 4;
    if (static_cast<std::size_t>(end - p) / 8 < n) {
      return false;
    }
    u.oldWeights.reserve(n);
    for (std::size_t k = 0; k < n; k++, p += 8) {
      const auto slot = static_cast<std::uint32_t>(decodeBigEndian(p, 4));
      if (slot >= tableSlots || !finiteFloatAt(p + 4)) {
        return false;
      }
      u.oldWeights.emplace_back(slot, floatAt(p + 4));
    }
    remembered += n;
    decodedWindow.push_back(std::move(u));
  }
  if (p != end || remembered > windowWeightLimit) {
    return false;
  }
  rings[0] = std::move(decodedRings[0]);
  rings[1] = std::move(decodedRings[1]);
  window = std::move(decodedWindow);
  windowWeights = remembered;
  return true;
}

bool learnedModel::loadState() {
  if (legacy.attached()) {
    // An earlier format: its kept messages, learned again in the order
    // they were trained, make the model from now on.
    std::vector<legacyModel::example> examples;
    if (!legacy.examples(examples)) {
      return false;
    }
    clear();
    for (legacyModel::example& e : examples) {
      message old;
      old.identity = e.identity;
      old.hashes = std::move(e.hashes);
      old.ordered = false;
      learnNew(keptOf(old), e.isJunk);
    }
    return true;
  }
  if (pending == nullptr) {
    return true;
  }
  // Training and writing read the whole table: all of it is checked.
  if (!wholeTableSound()) {
    return false;
  }
  const std::string_view rest(pending,
                              static_cast<std::size_t>(pendingEnd - pending));
  if (crc32c(rest) != pendingChecksum || !decode(pending, pendingEnd)) {
    return false;
  }
  pending = nullptr;
  pendingEnd = nullptr;
  if (countsPending) {
    countKept();
  }
  return true;
}

void learnedModel::countKept() {
  countsPending = false;
  ownWeights();
  for (int kind = 0; kind < 2; kind++) {
    for (const kept& k : rings[kind]) {
      addCounts(slotsOf(k), kind == 1, true);
    }
  }
}

template <typename blockUser>
void learnedModel::encodeTable(blockUser use) const {
  // Written twice for each model written (summed, then written), and
  // 1.5 million numbers each time: put straight into a block of fixed size.
  std::string block(65536, '\0');
  std::size_t used = 0;
  const auto put = [&block, &used, &use](std::uint32_t value) {
    encodeBigEndian(&block[used], value, 4);
    used += 4;
    if (used == block.size()) {
      use(block);
      used = 0;
    }
  };
  // Numbers still in the file are in their order already.
  const auto copy = [&block, &used, &use](const char* from) {
    for (std::size_t at = 0; at < weightBytes; at += block.size()) {
      block.assign(from + at, std::min(block.size(), weightBytes - at));
      use(block);
    }
    block.assign(65536, '\0');
    used = 0;
  };
  if (!weights.empty()) {
    for (const float w : weights) {
      put(std::bit_cast<std::uint32_t>(w));
    }
  } else if (fileTable != nullptr) {
    copy(fileTable);
  } else {
    for (std::size_t s = 0; s < tableSlots; s++) {
      put(0);
    }
  }
  for (const bool isJunk : {false, true}) {
    if (!counts[isJunk].empty()) {
      for (const std::uint32_t c : counts[isJunk]) {
        put(c);
      }
    } else if (fileCounts != nullptr) {
      copy(fileCounts + (isJunk ? weightBytes : 0));
    } else {
      for (std::size_t s = 0; s < tableSlots; s++) {
        put(0);
      }
    }
  }
  block.resize(used);
  use(block);
}

template <typename blockUser>
void learnedModel::encodeRest(blockUser use) const {
  std::string block;
  const auto flush = [&block, &use](bool always) {
    if (always || block.size() >= 65536) {
      use(block);
      block.clear();
    }
  };
  for (const std::deque<kept>& ring : rings) {
    for (const kept& k : ring) {
      appendKept(block, k);
      flush(false);
    }
  }
  for (const undo& u : window) {
    appendKept(block, u.learnedMessage);
    block += static_cast<char>((u.isJunk ? 1 : 0) | (u.evicted ? 2 : 0));
    appendBigEndian(block, std::bit_cast<std::uint64_t>(u.oldBias), 8);
    appendBigEndian(block, u.oldNext[0], 4);
    appendBigEndian(block, u.oldNext[1], 4);
    if (u.evicted) {
      appendKept(block, u.evictedMessage);
    }
    appendBigEndian(block, u.oldWeights.size(), 4);
    for (const auto& [slot, old] : u.oldWeights) {
      appendBigEndian(block, slot, 4);
      appendBigEndian(block, std::bit_cast<std::uint32_t>(old), 4);
      flush(false);
    }
    flush(false);
  }
  flush(true);
}

void learnedModel::write(std::ostream& os) const {
  assert(!statePending());
  // The checksums go in the header before what they sum: one pass to sum,
  // one to write, neither holding more than a block.
  // The table comes in pieces of 64 KiB (the last one empty): whole
  // blocks.
  std::string sums;
  sums.reserve(current.blockSumBytes);
  encodeTable(
      [&sums](const std::string& piece) { sums += blockSumsOf(piece); });
  std::uint32_t restChecksum = 0;
  std::uint64_t restSize = 0;
  encodeRest([&restChecksum, &restSize](const std::string& block) {
    restChecksum = crc32c(block, restChecksum);
    restSize += block.size();
  });
  std::string head(magic, sizeof magic);
  appendBigEndian(head, meanEvidence ? meanEvidenceVersion : formatVersion, 4);
  appendBigEndian(head, tableBits, 4);
  appendBigEndian(head, std::bit_cast<std::uint64_t>(bias), 8);
  appendBigEndian(head, learned[0], 8);
  appendBigEndian(head, learned[1], 8);
  appendBigEndian(head, rings[0].size(), 4);
  appendBigEndian(head, rings[1].size(), 4);
  appendBigEndian(head, next[0], 4);
  appendBigEndian(head, next[1], 4);
  appendBigEndian(head, window.size(), 4);
  appendBigEndian(head, counted[0], 8);
  appendBigEndian(head, counted[1], 8);
  appendBigEndian(head, restSize, 8);
  appendBigEndian(head, crc32c(sums), 4);
  appendBigEndian(head, restChecksum, 4);
  appendBigEndian(head, crc32c(head), 4);
  const auto put = [&os](const std::string& block) {
    os.write(block.data(), static_cast<std::streamsize>(block.size()));
  };
  put(head);
  encodeTable(put);
  put(sums);
  encodeRest(put);
}

void learnedModel::clear() {
  weights.clear();
  fileTable = nullptr;
  counts[0].clear();
  counts[1].clear();
  fileCounts = nullptr;
  counted[0] = counted[1] = 0;
  countsPending = false;
  bias = 0;
  learned[0] = learned[1] = 0;
  rings[0].clear();
  rings[1].clear();
  next[0] = next[1] = 0;
  clearWindow();
  pending = nullptr;
  pendingEnd = nullptr;
  legacy = legacyModel();
  attachedTable = nullptr;
  standingSlots = {};
  blockSums = nullptr;
  checkedBlocks.clear();
  damagedTable = false;
}

bool learnedModel::standingNow(standing& s, std::string& slotBytes) const {
  if (attachedTable == nullptr) {
    return false;
  }
  slotBytes.clear();
  const char* const fileWeights = attachedTable;
  const char* const fileMail = attachedTable + weightBytes;
  const char* const fileJunk = attachedTable + 2 * weightBytes;
  // Only a changed table can differ: one still in the file is the file's.
  for (std::uint32_t slot = 0; !weights.empty() && slot < tableSlots; slot++) {
    const std::uint32_t w = std::bit_cast<std::uint32_t>(weights[slot]);
    const std::uint32_t mail = counts[0][slot];
    const std::uint32_t junk = counts[1][slot];
    if (w != decodeBigEndian(fileWeights + 4 * slot, 4) ||
        mail != decodeBigEndian(fileMail + 4 * slot, 4) ||
        junk != decodeBigEndian(fileJunk + 4 * slot, 4)) {
      appendBigEndian(slotBytes, slot, 4);
      appendBigEndian(slotBytes, w, 4);
      appendBigEndian(slotBytes, mail, 4);
      appendBigEndian(slotBytes, junk, 4);
    }
  }
  s.bias = bias;
  s.learned[0] = learned[0];
  s.learned[1] = learned[1];
  s.counted[0] = counted[0];
  s.counted[1] = counted[1];
  s.next[0] = next[0];
  s.next[1] = next[1];
  s.slots = slotBytes;
  return true;
}

bool learnedModel::standOn(const standing& s) {
  if (fileTable == nullptr || fileCounts == nullptr || !weights.empty()) {
    return false;
  }
  bias = s.bias;
  learned[0] = s.learned[0];
  learned[1] = s.learned[1];
  counted[0] = s.counted[0];
  counted[1] = s.counted[1];
  next[0] = s.next[0];
  next[1] = s.next[1];
  standingSlots = s.slots;
  return true;
}

}  // namespace chaffsift
