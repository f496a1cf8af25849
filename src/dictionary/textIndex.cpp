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

textIndex& textIndex::operator=(textIndex&& other) noexcept {
  if (this != &other) {
    owned = std::move(other.owned);
    slots = owned.empty() ? nullptr : owned.data();
    count = other.count;
    other.clear();
  }
  return *this;
}

void textIndex::reset(std::size_t capacity) {
  assert((capacity & (capacity - 1)) == 0 && "a power of two");
  owned.assign(capacity, 0);
  slots = owned.data();
  count = capacity;
}

void textIndex::clear() {
  std::vector<std::uint64_t>().swap(owned);
  slots = nullptr;
  count = 0;
}

}  // namespace chaffsift
