// The learned scoring method: an on-line logistic regression over a
// message's tokens and pairs of neighbouring tokens, hashed into a table of
// fixed size, beside the evidence of how often each feature came in mail
// and in junk. Each trained message changes the model by steps computed
// from that message, a few recent messages it keeps of each kind, the
// weights and the counts alone, so learning costs the same after ten
// messages or a million. The recent trainings can be taken back exactly.
#ifndef CHAFFSIFT_CLASSIFIER_LEARNEDMODEL_H
#define CHAFFSIFT_CLASSIFIER_LEARNEDMODEL_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classifier/legacyModel.h"
#include "platform/largeBlock.h"

namespace chaffsift {

// Memory for a table that is filled whole as soon as it is made: left as
// the allocator gives it, where a vector would write zeros over megabytes
// first, and on large pages where the system gives them (a fault for each
// fresh 4 KiB page of the tables would cost more than the learning).
template <typename T>
struct leftUnset : largePageAllocator<T> {
  template <typename U>
  struct rebind {
    using other = leftUnset<U>;
  };
  leftUnset() = default;
  template <typename U>
  explicit leftUnset(const leftUnset<U>&) {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class learnedModel {
 public:
  // What attach found in a file's bytes.
  enum attachResult {
    Attached,
    NotAModel,           // no model magic at the start
    UnsupportedVersion,  // a model file of a format this program cannot read
    Damaged,             // a checksum or a check of the header or table fails
  };

  // Weights: 2^tableBits, 2 MiB of floats, whatever the vocabulary.
  static constexpr unsigned tableBits = 19;
  // A message's first distinct tokens, which are all the model learns
  // from and scores: a huge message costs no more than a long one, and
  // what the model keeps of it stays small.
  static constexpr std::size_t maxTokens = 512;
  // Recent messages kept of each kind, which each training revisits.
  static constexpr std::size_t ringCapacity = 2000;
  static constexpr unsigned rehearsals = 16;
  // Trainings that can be taken back exactly, and the weights they may
  // remember in all; past either bound the oldest go first.
  static constexpr std::size_t windowLength = 256;
  static constexpr std::size_t windowWeightLimit = std::size_t{1} << 18;
  // The step rule: up to passesPerMessage steps of step x (label - p) on a
  // message until its score is past margin on its side; the bias moves by
  // biasShare of each step.
  static constexpr double step = 0.02;
  static constexpr double margin = 4;
  static constexpr unsigned passesPerMessage = 2;
  // A message corrected past the window: steps until the model agrees.
  static constexpr unsigned correctionPasses = 64;
  static constexpr double biasShare = 0.1;
  // The evidence of the counts: for each of a message's features, the log
  // ratio of its frequencies in junk and in mail (each count plus
  // countPrior, each kind's messages plus twice that); 0 until both kinds
  // were counted. It knows from the first messages what the weights learn
  // over thousands, and keeps a newsletter's words from outweighing
  // everything learned of mail. It is the sum of the strongestFeatures
  // ratios farthest from 0, times strongestWeight, and of all of them,
  // times allWeight, each divided by its number plus one: the mean over all
  // alone let a long message's hundreds of plain words drown the few that
  // tell (10-fold cross-validation caught 1,837 junk messages with 0.1% of
  // mail lost, this 1,864), and the strongest alone lost the broad view a
  // model that learns in date order needs. A model of the formats before
  // keeps its mean over all, times meanWeight, which its weights were
  // learned beside.
  static constexpr std::size_t strongestFeatures = 30;
  static constexpr double strongestWeight = 0.75;
  static constexpr double allWeight = 2;
  static constexpr double meanWeight = 3;
  static constexpr double countPrior = 0.5;

  // A message as the model learns it: the hashes of its distinct tokens in
  // the order first met, which give the pairs too, or sorted, as the first
  // model formats kept them, which give single tokens alone.
  struct message {
    std::uint64_t identity = 0;
    std::vector<std::uint32_t> hashes;
    bool ordered = true;
  };

  // 32-bit FNV-1a of the token's bytes; 0 becomes 1.
  static std::uint32_t tokenHash(std::string_view text);
  // 1 / (1 + e^-z) from additions and multiplications alone, so that every
  // machine computes the same bits.
  static double sigmoid(double z);
  // The natural logarithm of x > 0, by the same rule.
  static double logarithm(double x);
  // The table slots of a message's features (of its first maxTokens
  // tokens), sorted and distinct.
  static std::vector<std::uint32_t> featureSlots(
      const std::vector<std::uint32_t>& hashes, bool ordered);
  // Rewrites the checksums of current-format bytes to match what they hold
  // (for tests that build damage); false, unchanged, when they are no model
  // of the current format whose sizes add up.
  static bool sealChecksums(std::string& bytes);

  // Learns the message under its label. A message still in the window is
  // known by identity: under the same label nothing changes; under the
  // other one its training is taken back exactly first. Past the window, a
  // message still kept under the other label is a correction: it moves to
  // this label and is learned until the model agrees.
  void train(const message& m, bool isJunk);
  // Takes back a training under this label. Inside the window it is undone
  // exactly: true. Outside it, the count goes down, the message leaves the
  // recent ones, and the model revisits kept messages; the weights keep
  // what it taught, and the window starts afresh: false.
  bool forget(const message& m, bool isJunk);
  // Forgets every message of the label: the model starts again from the
  // recent messages it keeps of the other kind, learned in their order.
  void forgetLabel(bool isJunk);
  std::uint64_t learnedCount(bool isJunk) const { return learned[isJunk]; }
  std::uint64_t learnedCount() const { return learned[0] + learned[1]; }
  // The messages of the kind whose features are counted.
  std::uint64_t countedMessages(bool isJunk) const { return counted[isJunk]; }
  // Weights that are not 0.
  std::size_t weightCount() const;
  // Whether a score, or a count of weights, read a block of the file's
  // table that is damaged (and took it for 0s): the file is damaged, and
  // what was read from it does not count.
  bool tableDamaged() const { return damagedTable; }

  // z of a message: bias, the weights of its features and their evidence.
  double score(const message& m) const;
  double junkProbability(const message& m) const { return sigmoid(score(m)); }

  // Uses the bytes of a model file, which must stay valid while this model
  // uses them (until the next change or attach). Checks the header and the
  // checksums of the table's blocks (of a file of the format before, the
  // whole table); each block is checked when first read, the kept messages
  // wait for loadState. Leaves the model alone unless Attached.
  attachResult attach(const char* data, std::size_t size);
  // Checks the whole table, and decodes and checks the kept messages of an
  // attached file, or learns again the messages an earlier format kept;
  // false, with the model left as attached, when they are damaged.
  // Training, forgetting and writing need it.
  bool loadState();
  bool statePending() const { return pending != nullptr || legacy.attached(); }
  // The whole model in the current format.
  void write(std::ostream& os) const;
  void clear();

  // Where a model stands against the file it was attached to, as the
  // summary beside the file's journal keeps it: the header's numbers, and
  // every slot whose weight or counts differ from the file's, sorted, each
  // as its number, weight bits, mail count and junk count (4 bytes each,
  // most significant first).
  struct standing {
    double bias = 0;
    std::uint64_t learned[2] = {0, 0};
    std::uint64_t counted[2] = {0, 0};
    std::uint32_t next[2] = {0, 0};
    std::string_view slots;
  };
  static constexpr std::size_t standingSlotBytes = 16;
  // The standing of this model, its slots put in slotBytes; false for a
  // model not attached to a file of the current format, whose table
  // (still mapped) it compares with.
  bool standingNow(standing& s, std::string& slotBytes) const;
  // Scores as the standing says, over the attached file's table; its slots
  // must stay valid while this model uses them. False, unchanged, for a
  // model not attached to a file of the current format, or changed since.
  // Only a fresh attach may follow: the kept messages are not the
  // standing's.
  bool standOn(const standing& s);

 private:
  // A message the model keeps: its hashes held, or, as read from a file,
  // left in the file's bytes until a training revisits it.
  struct kept {
    std::uint64_t identity = 0;
    bool ordered = true;
    std::vector<std::uint32_t> hashes;
    const char* raw = nullptr;  // count hashes, most significant byte first
    std::uint32_t count = 0;
  };
  // One training of the window and what undoes it.
  struct undo {
    kept learnedMessage;
    bool isJunk;
    double oldBias;
    std::uint32_t oldNext[2];
    bool evicted;  // the ring was full: its oldest message left
    kept evictedMessage;
    std::vector<std::pair<std::uint32_t, float>> oldWeights;
  };

  // A kept message in the file layout: identity, order flag, hash count,
  // hashes; readKept leaves the hashes in the bytes, false past the end or
  // for a flag that writing never gives.
  static void appendKept(std::string& out, const kept& k);
  static bool readKept(const char*& p, const char* end, kept& k);
  static std::vector<std::uint32_t> slotsOf(const kept& k);
  static kept keptOf(const message& m);
  // The standing's entry of a slot it holds; null for one it does not.
  const char* stoodOn(std::uint32_t slot) const;
  // Whether the block of the file's table holding the byte at is as its
  // checksum says, with finite weights; checked once, and when it is not,
  // the table is damaged.
  bool blockSound(std::size_t at) const;
  bool wholeTableSound() const;
  // The word of the file's table at byte at, its block checked: 0 from a
  // damaged block.
  std::uint32_t fileWord(std::size_t at) const;
  float weight(std::uint32_t slot) const;
  std::uint32_t count(bool isJunk, std::uint32_t slot) const;
  std::uint32_t countUnowned(bool isJunk, std::uint32_t slot) const;
  // Takes the weights and counts from the file into memory, to change them.
  void ownWeights();
  // The message's features counted once more, or once less (never below
  // 0), under the kind.
  void addCounts(const std::vector<std::uint32_t>& slots, bool isJunk,
                 bool add);
  double evidence(const std::vector<std::uint32_t>& slots) const;
  void stepOn(const std::vector<std::uint32_t>& slots, bool isJunk,
              unsigned passes);
  // Learns a message new to the window, its features counted.
  void learnNew(kept m, bool isJunk, unsigned passes = passesPerMessage);
  // Revisits kept messages of both kinds, turn about, this kind first.
  void rehearse(bool firstKind);
  // A message learned past the window under the kind leaves its counts:
  // of messages learned and counted, and of its features.
  void uncount(const message& m, bool isJunk);
  // Drops the message from the recent ones of its kind, and with it the
  // window; false if it is not there.
  bool dropKept(std::uint64_t identity, bool isJunk);
  void rollBack(undo& u);
  void takeBack(std::size_t inWindow);
  void trimWindow();
  void clearWindow();
  // Where the newest training of this message is in the window, or the
  // window's length.
  std::size_t findInWindow(std::uint64_t identity) const;
  bool decode(const char* p, const char* end);
  // The counts of a file that kept none: those of the messages it keeps.
  void countKept();
  // Hand the file's weights, and what follows them, to use in blocks.
  template <typename blockUser>
  void encodeTable(blockUser use) const;
  template <typename blockUser>
  void encodeRest(blockUser use) const;

  // Weights as floats once changed; until then, big-endian in the file.
  std::vector<float, leftUnset<float>> weights;
  const char* fileTable = nullptr;
  // Messages of each kind with each feature, as the weights: in memory
  // once changed, until then in the file (mail's, then junk's), or none in
  // a file of a format that kept none.
  std::vector<std::uint32_t, leftUnset<std::uint32_t>> counts[2];
  const char* fileCounts = nullptr;
  std::uint64_t counted[2] = {0, 0};
  // Which evidence the weights were learned beside: the strongest
  // features', unless the model came from a file of the formats before.
  bool meanEvidence = false;
  // A file of the format before counts: they are made from its kept
  // messages once these are loaded.
  bool countsPending = false;
  double bias = 0;
  std::uint64_t learned[2] = {0, 0};
  std::deque<kept> rings[2];
  // Where each ring's next revisit is.
  std::uint32_t next[2] = {0, 0};
  std::deque<undo> window;
  std::size_t windowWeights = 0;
  // The training under way and the slots it has saved already.
  undo* recording = nullptr;
  std::vector<std::uint32_t, leftUnset<std::uint32_t>> savedIn;
  std::uint32_t recordingNumber = 0;
  // The attached file's kept messages, not yet decoded.
  const char* pending = nullptr;
  const char* pendingEnd = nullptr;
  std::uint32_t pendingChecksum = 0;
  std::uint32_t pendingRings[2] = {0, 0};
  std::uint32_t pendingWindow = 0;
  legacyModel legacy;
  // The table of the current-format file attached, whatever has changed
  // since, and the slots of a standing scored from over it.
  const char* attachedTable = nullptr;
  std::string_view standingSlots;
  // The file's block checksums, or null when attach checked the whole
  // table; the blocks found sound so far, a bit each; whether one was not.
  const char* blockSums = nullptr;
  mutable std::vector<std::uint64_t> checkedBlocks;
  mutable bool damagedTable = false;
};

}  // namespace chaffsift

#endif
