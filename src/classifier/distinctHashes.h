// The token hashes of one message as training gathers them, each kept once:
// a small open-addressing set, emptied slot by slot after each message, so
// that a long message costs one probe a token and not a sort of them all.
#ifndef CHAFFSIFT_CLASSIFIER_DISTINCTHASHES_H
#define CHAFFSIFT_CLASSIFIER_DISTINCTHASHES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chaffsift {

class distinctHashes {
 public:
  // A hash of learnedModel::tokenHash, never 0.
  void add(std::uint32_t hash);
  bool empty() const { return kept.empty(); }
  // The hashes added since the last take, sorted, each once; the set is
  // empty afterwards.
  std::vector<std::uint32_t> takeSorted();

 private:
  void grow();

  // Slots of hashes, 0 when free; at most half of them used.
  std::vector<std::uint32_t> slots = std::vector<std::uint32_t>(1024, 0);
  // The hashes in the order first added.
  std::vector<std::uint32_t> kept;
};

}  // namespace chaffsift

#endif
