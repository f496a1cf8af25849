/*
 * Keeps the counts of each message in one of two forms. After decodeKept they stay in the checked
 * file bytes, searched in place, with later changes laid over them in a map; otherwise they sit in
 * a sorted vector. Single lookups and changes work on either form, while forgetLabel and the
 * copying merge first call materialize to get the vector. encode writes both forms through all(),
 * so the file is sorted and free of empty entries either way. Once lose has run, learned and apply
 * do nothing until some label is complete again.
 */
#include "classifier/trainingRecord.h"

#include <algorithm>
#include <utility>

#include "platform/bigEndian.h"
#include "platform/crc32c.h"

namespace chaffsift {

namespace {

constexpr std::string_view magic = "CSTRAIN1";
// Magic, binding, one byte of flags and the 8-byte entry count. With a binding of 32 bytes this is
// 49, so a file of two entries takes 49 + 2 * 16 + 4 = 85 bytes.
constexpr std::size_t headerSize = 8 + fileBinding::encodedSize + 1 + 8;
constexpr std::size_t entrySize = 16;

}  // namespace

trainingRecord::entry trainingRecord::entryAt(const char* p) {
  return {decodeBigEndian(p, 8),
          {static_cast<std::uint32_t>(decodeBigEndian(p + 8, 4)),
           static_cast<std::uint32_t>(decodeBigEndian(p + 12, 4))}};
}

// Looks in the changes first, since they override the file's bytes, then does a binary search over
// the fixed-size entries. A changed entry with both counts 0 therefore hides the one still in the
// file.
trainingRecord::entry trainingRecord::current(std::uint64_t identity) const {
  if (const auto c = changed.find(identity); c != changed.end()) {
    return c->second;
  }
  const char* base = fileEntries.data();
  std::size_t low = 0;
  std::size_t high = fileEntries.size() / entrySize;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    const std::uint64_t id = decodeBigEndian(base + mid * entrySize, 8);
    if (id == identity) {
      return entryAt(base + mid * entrySize);
    }
    if (id < identity) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // The identity is filled in even when nothing is recorded, so that a caller can raise a count
  // and hand the entry straight to set().
  return {identity, {0, 0}};
}

void trainingRecord::set(const entry& e) {
  changed[e.identity] = e;
}

// In file form this merges two sorted sequences, the file's entries and the changes. With 3, 5 and
// 9 in the file, 5 changed to no counts and 7 newly learned, the result is 3, 7, 9.
std::vector<trainingRecord::entry> trainingRecord::all() const {
  if (!inFile) {
    return entries;
  }
  std::vector<entry> out;
  out.reserve(fileEntries.size() / entrySize + changed.size());
  auto c = changed.begin();
  const auto keep = [&out](const entry& e) {
    if (e.times[0] != 0 || e.times[1] != 0) {
      out.push_back(e);
    }
  };
  for (const char* p = fileEntries.data();
       p != fileEntries.data() + fileEntries.size(); p += entrySize) {
    const entry e = entryAt(p);
    // Changes with a smaller identity than the file's next entry are messages the file doesn't
    // have; they go first to keep the result ascending.
    for (; c != changed.end() && c->first < e.identity; ++c) {
      keep(c->second);
    }
    if (c != changed.end() && c->first == e.identity) {
      keep(c->second);
      ++c;
    } else {
      keep(e);
    }
  }
  for (; c != changed.end(); ++c) {
    keep(c->second);
  }
  return out;
}

void trainingRecord::materialize() {
  if (!inFile) {
    return;
  }
  // all() has to run while inFile is still set and the bytes are still held, as it reads both the
  // bytes and the changes.
  entries = all();
  inFile = false;
  fileBytes = nullptr;
  fileEntries = {};
  changed.clear();
}

// In file form the whole list is built to be counted: a change may replace an entry, add one or
// empty one, so the two sizes can't simply be added.
std::size_t trainingRecord::size() const {
  return inFile ? all().size() : entries.size();
}

std::uint32_t trainingRecord::times(std::uint64_t identity,
                                    dictionaryWord::mailCategory label) const {
  if (inFile) {
    return current(identity).times[label];
  }
  const auto at = std::lower_bound(
      entries.begin(), entries.end(), identity,
      [](const entry& e, std::uint64_t id) { return e.identity < id; });
  if (at == entries.end() || at->identity != identity) {
    return 0;
  }
  return at->times[label];
}

void trainingRecord::learned(std::uint64_t identity,
                             dictionaryWord::mailCategory label,
                             std::uint32_t count) {
  // A count of 0 would otherwise insert an entry with both counts 0, which the vector must not
  // hold.
  if (!completeForAny() || count == 0) {
    return;
  }
  if (inFile) {
    entry e = current(identity);
    // The sum tested below counts a changed message of the file twice and includes emptied ones,
    // so it is never too low. A message that already has counts adds no entry and skips the test.
    const bool fresh = e.times[0] == 0 && e.times[1] == 0;
    // Near the bound the entries are counted exactly, in memory.
    if (!fresh ||
        fileEntries.size() / entrySize + changed.size() < maxMessages) {
      e.times[label] = saturatingAdd(e.times[label], count);
      set(e);
      return;
    }
    materialize();
  }
  auto at = std::lower_bound(
      entries.begin(), entries.end(), identity,
      [](const entry& e, std::uint64_t id) { return e.identity < id; });
  if (at == entries.end() || at->identity != identity) {
    // Only a new message can pass the bound; one already recorded is still counted when the vector
    // is full.
    if (entries.size() >= maxMessages) {
      lose();
      return;
    }
    at = entries.insert(at, entry{identity, {0, 0}});
  }
  at->times[label] = saturatingAdd(at->times[label], count);
}

std::uint32_t trainingRecord::forgotten(std::uint64_t identity,
                                        dictionaryWord::mailCategory label,
                                        std::uint32_t count) {
  if (inFile) {
    entry e = current(identity);
    // Never takes more than is there: with 2 recorded and a count of 5, both are taken, 0 is left
    // and 2 is returned.
    const std::uint32_t taken = std::min(e.times[label], count);
    // An entry that drops to 0 and 0 stays in the changes. Removing it there would bring the
    // file's old counts back.
    if (taken > 0) {
      e.times[label] -= taken;
      set(e);
    }
    return taken;
  }
  const auto at = std::lower_bound(
      entries.begin(), entries.end(), identity,
      [](const entry& e, std::uint64_t id) { return e.identity < id; });
  if (at == entries.end() || at->identity != identity) {
    return 0;
  }
  const std::uint32_t taken = std::min(at->times[label], count);
  at->times[label] -= taken;
  if (at->times[0] == 0 && at->times[1] == 0) {
    entries.erase(at);
  }
  return taken;
}

void trainingRecord::apply(const std::vector<step>& steps) {
  if (!completeForAny()) {
    return;
  }
  if (inFile) {
    // A journal's few hundred steps, each looked up in the file's bytes.
    for (const step& s : steps) {
      if (s.forgetting) {
        forgotten(s.identity, s.label, s.count);
      } else {
        learned(s.identity, s.label, s.count);
      }
    }
    return;
  }
  // Steps of one message change only its entry: they are taken message by
  // message, each message's in their own order.
  std::vector<std::size_t> order(steps.size());
  for (std::size_t i = 0; i < order.size(); i++) {
    order[i] = i;
  }
  // The sort must be stable because forgetting stops at 0, which makes order matter. Starting from
  // 0, forget then learn leaves 1, but learn then forget leaves 0.
  std::stable_sort(order.begin(), order.end(),
                   [&steps](std::size_t a, std::size_t b) {
                     return steps[a].identity < steps[b].identity;
                   });
  std::vector<entry> added;  // in ascending order of identity
  bool emptied = false;
  for (std::size_t i = 0; i < order.size();) {
    const std::uint64_t identity = steps[order[i]].identity;
    const auto at = std::lower_bound(
        entries.begin(), entries.end(), identity,
        [](const entry& e, std::uint64_t id) { return e.identity < id; });
    const bool found = at != entries.end() && at->identity == identity;
    entry e = found ? *at : entry{identity, {0, 0}};
    for (; i < order.size() && steps[order[i]].identity == identity; i++) {
      const step& s = steps[order[i]];
      std::uint32_t& n = e.times[s.label];
      // The min keeps the unsigned count from wrapping below 0.
      n = s.forgetting ? n - std::min(n, s.count) : saturatingAdd(n, s.count);
    }
    const bool none = e.times[0] == 0 && e.times[1] == 0;
    if (found) {
      *at = e;
      // Emptied entries stay in place for now, which leaves the order intact for the next
      // searches, and are erased together after the loop.
      emptied = emptied || none;
    } else if (!none) {
      // A new message both learned and forgotten within these steps leaves nothing and is not
      // added.
      added.push_back(e);
    }
  }
  if (emptied) {
    std::erase_if(entries, [](const entry& e) {
      return e.times[0] == 0 && e.times[1] == 0;
    });
  }
  if (added.empty()) {
    return;
  }
  if (entries.size() + added.size() > maxMessages) {
    lose();
    return;
  }
  // Kept as an index because the insert may reallocate and invalidate iterators. Both halves are
  // sorted and share no identity, so one merge restores the order.
  const std::size_t middle = entries.size();
  entries.insert(entries.end(), added.begin(), added.end());
  std::inplace_merge(
      entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(middle),
      entries.end(),
      [](const entry& a, const entry& b) { return a.identity < b.identity; });
}

void trainingRecord::forgetLabel(dictionaryWord::mailCategory label) {
  materialize();
  for (entry& e : entries) {
    e.times[label] = 0;
  }
  std::erase_if(entries, [](const entry& e) {
    return e.times[0] == 0 && e.times[1] == 0;
  });
  // With its counts at 0 the label's history is fully known again, even after lose(); the other
  // label's state is unchanged.
  known[label] = true;
}

void trainingRecord::lose() {
  inFile = false;
  fileBytes = nullptr;
  fileEntries = {};
  changed.clear();
  entries.clear();
  entries.shrink_to_fit();
  known[0] = known[1] = false;
}

void trainingRecord::merge(trainingRecord&& other) {
  // The first store a run reads: its record is the run's, with nothing to
  // add up (tens of thousands of entries, read by every training).
  if (!inFile && entries.empty() && known[0] && known[1]) {
    *this = std::move(other);
    return;
  }
  merge(static_cast<const trainingRecord&>(other));
}

void trainingRecord::merge(const trainingRecord& other) {
  // If the other record is complete for only one label, that label alone can stay complete. With
  // none left, the counts are dropped too.
  known[0] = known[0] && other.known[0];
  known[1] = known[1] && other.known[1];
  if (!completeForAny()) {
    lose();
    return;
  }
  materialize();
  const std::vector<entry> others = other.all();
  std::vector<entry> merged;
  merged.reserve(entries.size() + others.size());
  auto a = entries.begin();
  auto b = others.begin();
  while (a != entries.end() || b != others.end()) {
    if (b == others.end() ||
        (a != entries.end() && a->identity < b->identity)) {
      merged.push_back(*a++);
    } else if (a == entries.end() || b->identity < a->identity) {
      merged.push_back(*b++);
    } else {
      // A message in both records becomes one entry with summed counts: identities 2, 5 and 5, 8
      // give 2, 5, 8. The bound is therefore tested after merging, not on the sum of the sizes.
      entry sum = *a++;
      sum.times[0] = saturatingAdd(sum.times[0], b->times[0]);
      sum.times[1] = saturatingAdd(sum.times[1], b->times[1]);
      b++;
      merged.push_back(sum);
    }
  }
  if (merged.size() > maxMessages) {
    lose();
    return;
  }
  entries = std::move(merged);
}

std::string trainingRecord::encode(const fileBinding& store) const {
  const std::vector<entry> every = all();
  std::string out(magic);
  store.appendTo(out);
  // Bit 0 stands for the label with index 0 and bit 1 for index 1, so a record complete for both
  // writes 3.
  out.push_back(static_cast<char>((known[0] ? 1 : 0) | (known[1] ? 2 : 0)));
  appendBigEndian(out, every.size(), 8);
  out.reserve(out.size() + every.size() * entrySize + 4);
  for (const entry& e : every) {
    appendBigEndian(out, e.identity, 8);
    appendBigEndian(out, e.times[0], 4);
    appendBigEndian(out, e.times[1], 4);
  }
  appendBigEndian(out, crc32c(out), 4);
  return out;
}

bool trainingRecord::decode(std::string_view bytes, const fileBinding& store,
                            trainingRecord& record) {
  // The bytes are copied because the record goes on reading them after this call, when the
  // caller's view may be gone.
  return decodeKept(sharedBytes::of(std::string(bytes)), store, record);
}

bool trainingRecord::decodeFile(const std::string& name,
                                const fileBinding& store,
                                trainingRecord& record) {
  return decodeKept(sharedBytes::mapped(name, "training record"), store,
                    record);
}

bool trainingRecord::decodeKept(sharedBytes file, const fileBinding& store,
                                trainingRecord& record) {
  const std::string_view bytes = file.bytes;
  // The length is tested first, so that the binding, flags and count can be read at their fixed
  // offsets.
  if (bytes.size() < headerSize + 4 || bytes.substr(0, magic.size()) != magic ||
      fileBinding::decode(bytes.data() + magic.size()) != store) {
    return false;
  }
  const char* p = bytes.data() + magic.size() + fileBinding::encodedSize;
  const unsigned flags = static_cast<unsigned char>(*p++);
  const std::uint64_t count = decodeBigEndian(p, 8);
  p += 8;
  // The bound on count comes before the multiplication, which then can't overflow: at most 2^24 *
  // 16 bytes. The size must match exactly, so extra bytes at the end are refused as well.
  if (flags > 3 || flags == 0 || count > maxMessages ||
      bytes.size() != headerSize + count * entrySize + 4) {
    return false;
  }
  const std::string_view covered = bytes.substr(0, bytes.size() - 4);
  if (crc32c(covered) != decodeBigEndian(bytes.data() + covered.size(), 4)) {
    return false;
  }
  // Checked whole, kept as it is: looked up in place until a change needs
  // every entry.
  std::uint64_t previous = 0;
  // Identities must rise strictly, as the binary search in current() and the merge in all() rely
  // on it. The first entry is exempt from the comparison, so identity 0 is accepted there.
  for (std::uint64_t i = 0; i < count; i++, p += entrySize) {
    const entry e = entryAt(p);
    if ((i > 0 && e.identity <= previous) ||
        (e.times[0] == 0 && e.times[1] == 0)) {
      return false;
    }
    previous = e.identity;
  }
  // Built apart and moved over only at the end, so each failed check above leaves the caller's
  // record untouched.
  trainingRecord read;
  read.known[0] = (flags & 1) != 0;
  read.known[1] = (flags & 2) != 0;
  read.inFile = true;
  // The owner moves into the record together with the view into its bytes; fileEntries is valid
  // only as long as fileBytes holds them.
  read.fileBytes = std::move(file.owner);
  read.fileEntries = bytes.substr(headerSize, count * entrySize);
  record = std::move(read);
  return true;
}

}  // namespace chaffsift
