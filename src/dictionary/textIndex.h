// A small open-addressing hash table from texts to positions: each 64-bit
// slot holds the high half of the text's hash and the position plus one,
// 0 when free. The caller keeps the texts and is asked to compare; the
// slots may also be a read-only array kept elsewhere (a mapped index file).
#ifndef CHAFFSIFT_DICTIONARY_TEXTINDEX_H
#define CHAFFSIFT_DICTIONARY_TEXTINDEX_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace chaffsift {

class textIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Positions are stored in 32 bits, less the one of a free slot.
  static constexpr std::size_t maxPosition = 0xFFFFFFFE;

  textIndex() = default;
  textIndex(const textIndex&) = delete;
  textIndex& operator=(const textIndex&) = delete;
  textIndex(textIndex&& other) noexcept { *this = std::move(other); }
  textIndex& operator=(textIndex&& other) noexcept;

  // FNV-1a, 64 bits: tokens are short, and this spreads them well enough.
  static std::uint64_t hashOf(std::string_view text);
  // The slot count for count entries at most numerator/denominator full.
  static std::size_t capacityFor(std::size_t count, unsigned numerator,
                                 unsigned denominator);

  // An empty table of capacity slots, a power of two.
  void reset(std::size_t capacity);
  // Looks up in slots kept by the caller: count (a power of two) of them,
  // which must stay unchanged while the index uses them.
  void borrow(const std::uint64_t* slots, std::size_t count);
  void clear();
  bool empty() const { return count == 0; }
  std::size_t capacity() const { return count; }
  const std::uint64_t* data() const { return slots; }

  // Adds a position without looking for its text first; needs a free slot
  // in an owned table.
  void place(std::uint64_t hash, std::size_t position);
  // The first position of the text's probe sequence that same(position)
  // accepts, or npos. Every probe sequence ends at a free slot or after
  // every slot, so a damaged borrowed table cannot make it loop.
  template <typename samePredicate>
  std::size_t find(std::uint64_t hash, samePredicate same) const {
    if (count == 0) {
      return npos;
    }
    const std::uint64_t tag = hash >> 32;
    const std::size_t mask = count - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    for (std::size_t probes = 0; probes < count; probes++) {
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
      i = (i + 1) & mask;
    }
    return npos;
  }

 private:
  std::vector<std::uint64_t> owned;
  const std::uint64_t* slots = nullptr;
  std::size_t count = 0;
};

}  // namespace chaffsift

#endif
