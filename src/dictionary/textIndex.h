// A small open-addressing hash table from texts to positions: each 64-bit
// slot holds the high half of the text's hash and the position plus one,
// 0 when free. The caller keeps the texts and is asked to compare.
#ifndef CHAFFSIFT_DICTIONARY_TEXTINDEX_H
#define CHAFFSIFT_DICTIONARY_TEXTINDEX_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/fnv1a.h"

namespace chaffsift {

class textIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Positions are stored in 32 bits, less the one of a free slot.
  static constexpr std::size_t maxPosition = 0xFFFFFFFE;

  // FNV-1a, 64 bits: tokens are short, and this spreads them well enough.
  static std::uint64_t hashOf(std::string_view text) { return fnv1a64(text); }
  // The slot count for count entries at most numerator/denominator full.
  static std::size_t capacityFor(std::size_t count, unsigned numerator,
                                 unsigned denominator);

  // An empty table of capacity slots, a power of two.
  void reset(std::size_t capacity);
  void clear();
  bool empty() const { return slots.empty(); }
  std::size_t capacity() const { return slots.size(); }

  // Adds a position without looking for its text first; needs a free slot.
  // Returns the slot it took.
  std::size_t place(std::uint64_t hash, std::size_t position) {
    assert(!slots.empty() && position <= maxPosition);
    const std::size_t mask = slots.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots[i] != 0) {
      i = (i + 1) & mask;
    }
    slots[i] = ((hash >> 32) << 32) | static_cast<std::uint64_t>(position + 1);
    return i;
  }
  // Frees a slot place() returned. Only for emptying the whole table slot
  // by slot: freeing one entry alone would cut the probe sequences of
  // others.
  void free(std::size_t slot) { slots[slot] = 0; }
  // The first position of the text's probe sequence that same(position)
  // accepts, or npos. The table always keeps a free slot, which ends it.
  template <typename samePredicate>
  std::size_t find(std::uint64_t hash, samePredicate same) const {
    if (slots.empty()) {
      return npos;
    }
    const std::uint64_t tag = hash >> 32;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;;
         i = (i + 1) & mask) {
      const std::uint64_t slot = slots[i];
      if (slot == 0) {
        return npos;
      }
      if ((slot >> 32) == tag) {
        const std::size_t position =
            static_cast<std::size_t>(slot & 0xFFFFFFFF) - 1;
        if (same(position)) {
          return position;
        }
      }
    }
  }

 private:
  std::vector<std::uint64_t> slots;
};

}  // namespace chaffsift

#endif
