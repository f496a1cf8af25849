#include "dictionary/textIndex.h"

#include <cassert>

namespace chaffsift {

std::size_t textIndex::capacityFor(std::size_t count, unsigned numerator,
                                   unsigned denominator) {
  std::size_t capacity = 1024;
  while (capacity * numerator < (count + 1) * denominator) {
    capacity *= 2;
  }
  return capacity;
}

void textIndex::reset(std::size_t capacity) {
  assert((capacity & (capacity - 1)) == 0 && "a power of two");
  slots.assign(capacity, 0);
}

void textIndex::clear() {
  std::vector<std::uint64_t>().swap(slots);
}

}  // namespace chaffsift
