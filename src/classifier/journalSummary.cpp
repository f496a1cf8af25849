#include "classifier/journalSummary.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "classifier/trainingJournal.h"
#include "platform/bigEndian.h"
#include "platform/crc32c.h"
#include "platform/fnv1a.h"

namespace chaffsift {

namespace {

constexpr std::string_view magic = "CSJSUMM1";

std::uint32_t at32(const char* p) {
  return static_cast<std::uint32_t>(decodeBigEndian(p, 4));
}

// The words of records from the journal's leading learnings on, as the
// dictionary method counts them: a token named twice in one message once.
class learningsAdded : public trainingJournal::stepVisitor {
 public:
  struct sums {
    std::uint32_t occurrences[2] = {0, 0};
    std::uint64_t lastStep = 0;
  };

  bool step(bool forgetting, dictionaryWord::mailCategory label,
            std::uint32_t counted, bool) override {
    if (forgetting) {
      return false;
    }
    steps++;
    current = label;
    added[label] = saturatingAdd(added[label], counted);
    return true;
  }

  void token(std::string_view text, std::uint32_t times) override {
    sums& s = words[text];
    if (s.lastStep == steps) {
      return;
    }
    s.lastStep = steps;
    s.occurrences[current] = saturatingAdd(s.occurrences[current], times);
  }

  std::uint64_t steps = 0;
  std::uint32_t added[2] = {0, 0};
  // The views are into the journal's bytes, which outlive this.
  std::unordered_map<std::string_view, sums> words;

 private:
  dictionaryWord::mailCategory current = dictionaryWord::Mail;
};

// A word of a summary being written: its hash, text and added counts.
struct summaryWord {
  std::uint32_t hash;
  std::string_view text;
  std::uint32_t mail;
  std::uint32_t junk;
};

bool before(const summaryWord& a, const summaryWord& b) {
  return std::tie(a.hash, a.text) < std::tie(b.hash, b.text);
}

}  // namespace

std::size_t journalSummary::coveredBy(std::string_view bytes,
                                      std::string_view kindMagic,
                                      std::size_t headerBytes,
                                      const fileBinding& store,
                                      std::string_view journal) {
  if (bytes.size() < headerBytes + 4 ||
      bytes.substr(0, kindMagic.size()) != kindMagic ||
      crc32c(bytes.substr(0, headerBytes - 4)) !=
          at32(bytes.data() + headerBytes - 4) ||
      fileBinding::decode(bytes.data() + kindMagic.size()) != store) {
    return 0;
  }
  const char* p = bytes.data() + kindMagic.size() + fileBinding::encodedSize;
  const std::uint64_t coveredEnd = decodeBigEndian(p, 8);
  const std::size_t body = bytes.size() - headerBytes - 4;
  if (coveredEnd > journal.size() || coveredEnd < trainingJournal::headerSize ||
      crc32c(bytes.substr(headerBytes, body)) !=
          at32(bytes.data() + bytes.size() - 4) ||
      crc32c(journal.substr(0, coveredEnd)) != at32(p + 8)) {
    return 0;
  }
  return static_cast<std::size_t>(coveredEnd);
}

bool journalSummary::attach(std::string_view bytes, const fileBinding& store,
                            std::string_view journal) {
  const std::size_t coveredEnd =
      coveredBy(bytes, magic, headerSize, store, journal);
  if (coveredEnd == 0) {
    return false;
  }
  const char* p = bytes.data() + magic.size() + fileBinding::encodedSize;
  const std::uint64_t steps = decodeBigEndian(p + 12, 8);
  const std::uint64_t mail = decodeBigEndian(p + 20, 8);
  const std::uint64_t junk = decodeBigEndian(p + 28, 8);
  const std::uint64_t count = at32(p + 36);
  const std::size_t body = bytes.size() - headerSize - 4;
  if (steps == 0 || mail > UINT32_MAX || junk > UINT32_MAX ||
      count > body / 20) {
    return false;
  }
  // Every place must lead to a whole word inside the words.
  const char* placesAt = bytes.data() + headerSize;
  const char* wordsAt = placesAt + 8 * count;
  const std::size_t wordBytes = body - 8 * count;
  for (std::uint64_t i = 0; i < count; i++) {
    const std::size_t place = at32(placesAt + 8 * i + 4);
    if (place > wordBytes || wordBytes - place < 12 ||
        at32(wordsAt + place + 8) > wordBytes - place - 12) {
      return false;
    }
  }
  data = bytes;
  end = coveredEnd;
  journalChecksum = at32(p + 8);
  stepCount = steps;
  added[dictionaryWord::Mail] = static_cast<std::uint32_t>(mail);
  added[dictionaryWord::Junk] = static_cast<std::uint32_t>(junk);
  wordCount = static_cast<std::uint32_t>(count);
  places = placesAt;
  words = wordsAt;
  return true;
}

bool journalSummary::find(std::string_view word, std::uint32_t& mail,
                          std::uint32_t& junk) const {
  const std::uint32_t hash = fnv1a32(word);
  // The first place whose hash is not below the one sought, then the
  // words of that hash in turn.
  std::uint32_t low = 0;
  std::uint32_t high = wordCount;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (at32(places + 8 * mid) < hash) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  for (; low < wordCount && at32(places + 8 * low) == hash; low++) {
    const char* w = words + at32(places + 8 * low + 4);
    if (std::string_view(w + 12, at32(w + 8)) == word) {
      mail = at32(w);
      junk = at32(w + 4);
      return true;
    }
  }
  return false;
}

std::string journalSummary::extended(std::string_view journal,
                                     const fileBinding& store) const {
  const bool fromThis = attached();
  learningsAdded more;
  const std::size_t from = fromThis ? end : trainingJournal::headerSize;
  const std::size_t reached =
      trainingJournal::visit(journal, store, more, from);
  if (more.steps == 0) {
    return {};
  }
  std::vector<summaryWord> fresh;
  fresh.reserve(more.words.size());
  for (const auto& [text, s] : more.words) {
    fresh.push_back({fnv1a32(text), text, s.occurrences[dictionaryWord::Mail],
                     s.occurrences[dictionaryWord::Junk]});
  }
  std::sort(fresh.begin(), fresh.end(), before);
  // This summary's words are sorted already: one merge of the two.
  std::vector<summaryWord> all;
  all.reserve(wordCount + fresh.size());
  std::size_t f = 0;
  for (std::uint32_t i = 0; i < wordCount; i++) {
    const char* w = words + at32(places + 8 * i + 4);
    summaryWord old{at32(places + 8 * i), std::string_view(w + 12, at32(w + 8)),
                    at32(w), at32(w + 4)};
    while (f < fresh.size() && before(fresh[f], old)) {
      all.push_back(fresh[f++]);
    }
    if (f < fresh.size() && fresh[f].text == old.text) {
      old.mail = saturatingAdd(old.mail, fresh[f].mail);
      old.junk = saturatingAdd(old.junk, fresh[f].junk);
      f++;
    }
    all.push_back(old);
  }
  all.insert(all.end(), fresh.begin() + static_cast<long>(f), fresh.end());

  std::string out(magic);
  store.appendTo(out);
  appendBigEndian(out, reached, 8);
  const std::uint32_t previous = fromThis ? journalChecksum : 0;
  const std::size_t start = fromThis ? end : 0;
  appendBigEndian(out, crc32c(journal.substr(start, reached - start), previous),
                  4);
  appendBigEndian(out, stepCount + more.steps, 8);
  appendBigEndian(out,
                  saturatingAdd(added[dictionaryWord::Mail],
                                more.added[dictionaryWord::Mail]),
                  8);
  appendBigEndian(out,
                  saturatingAdd(added[dictionaryWord::Junk],
                                more.added[dictionaryWord::Junk]),
                  8);
  appendBigEndian(out, all.size(), 4);
  appendBigEndian(out, crc32c(out), 4);
  std::size_t textBytes = 0;
  for (const summaryWord& w : all) {
    textBytes += w.text.size();
  }
  std::string body;
  body.reserve(20 * all.size() + textBytes + 4);
  std::uint32_t place = 0;
  for (const summaryWord& w : all) {
    appendBigEndian(body, w.hash, 4);
    appendBigEndian(body, place, 4);
    place += static_cast<std::uint32_t>(12 + w.text.size());
  }
  for (const summaryWord& w : all) {
    appendBigEndian(body, w.mail, 4);
    appendBigEndian(body, w.junk, 4);
    appendBigEndian(body, w.text.size(), 4);
    body += w.text;
  }
  appendBigEndian(body, crc32c(body), 4);
  return out.append(body);
}

}  // namespace chaffsift
