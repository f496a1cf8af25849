#include "classifier/tokenizedMessage.h"

#include <utility>

#include "platform/fnv1a.h"
#include "tokenizer/tokenParser.h"

namespace chaffsift {

void tokenizedMessage::clear() {
  count = 0;
  id = fnv1a64Start;
  // A long message leaves a big table behind; emptying only the slots it
  // used keeps the cost of the next short one small.
  for (const std::size_t at : usedSlots) {
    seen.free(at);
  }
  usedSlots.clear();
}

void tokenizedMessage::grow() {
  words.emplace_back();
  times.push_back(0);
}

void tokenizedMessage::add() {
  const std::string& text = words[count].text;
  if (withIdentity) {
    id = fnv1a64Step(fnv1a64(text, id), 0);  // the zero byte after the token
  }
  // The table is made at the first token: a message only restored from
  // a journal's counts may never need one.
  if (seen.empty()) {
    seen.reset(textIndex::capacityFor(0, 1, 2));
  }
  const std::uint64_t hash = textIndex::hashOf(text);
  const auto same = [this, &text](std::size_t at) {
    return words[at].text == text;
  };
  const std::size_t at = seen.find(hash, same);
  if (at != textIndex::npos) {
    times[at] = saturatingAdd(times[at], 1);
    return;
  }
  times[count] = 1;
  count++;
  // Kept at most half full, so that probes stay short.
  if (2 * count + 2 > seen.capacity()) {
    seen.reset(2 * seen.capacity());
    usedSlots.clear();
    for (std::size_t k = 0; k < count; k++) {
      usedSlots.push_back(seen.place(textIndex::hashOf(words[k].text), k));
    }
  } else {
    usedSlots.push_back(seen.place(hash, count - 1));
  }
}

void tokenizedMessage::addRestored(std::uint32_t n) {
  const std::size_t before = count;
  add();
  if (count > before) {
    times[before] = n;
  }
}

void tokenizedMessage::readAll(tokenParser& parser) {
  while (parser.nextToken(slot())) {
    add();
  }
}

tokenizedMessage tokenizedMessage::kept() const {
  tokenizedMessage copy(withIdentity);
  copy.seen.clear();
  copy.words.assign(words.begin(),
                    words.begin() + static_cast<std::ptrdiff_t>(count));
  copy.times.assign(times.begin(),
                    times.begin() + static_cast<std::ptrdiff_t>(count));
  copy.count = count;
  copy.id = id;
  return copy;
}

}  // namespace chaffsift
