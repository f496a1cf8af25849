#include "classifier/distinctHashes.h"

#include <algorithm>
#include <bit>

namespace chaffsift {

namespace {

std::size_t homeSlot(std::uint32_t hash, std::size_t slotCount) {
  const int bits = std::countr_zero(slotCount);
  return static_cast<std::size_t>((hash * 0x9E3779B1U) >> (32 - bits));
}

}  // namespace

void distinctHashes::add(std::uint32_t hash) {
  const std::size_t mask = slots.size() - 1;
  std::size_t s = homeSlot(hash, slots.size());
  while (slots[s] != 0) {
    if (slots[s] == hash) {
      return;
    }
    s = (s + 1) & mask;
  }
  slots[s] = hash;
  kept.push_back(hash);
  if (2 * kept.size() > slots.size()) {
    grow();
  }
}

void distinctHashes::grow() {
  slots.assign(2 * slots.size(), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t h : kept) {
    std::size_t s = homeSlot(h, slots.size());
    while (slots[s] != 0) {
      s = (s + 1) & mask;
    }
    slots[s] = h;
  }
}

std::vector<std::uint32_t> distinctHashes::takeSorted() {
  // Emptying only the used slots keeps a short message cheap after a long
  // one.
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t h : kept) {
    std::size_t s = homeSlot(h, slots.size());
    while (slots[s] != h) {
      s = (s + 1) & mask;
    }
    slots[s] = 0;
  }
  std::sort(kept.begin(), kept.end());
  std::vector<std::uint32_t> sorted(kept.begin(), kept.end());
  kept.clear();
  return sorted;
}

}  // namespace chaffsift
