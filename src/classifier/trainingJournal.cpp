#include "classifier/trainingJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/bigEndian.h"
#include "platform/crc32c.h"
#include "platform/safeOutputFile.h"

namespace chaffsift {

namespace {

constexpr std::string_view magic = "CSJOURN1";

// The step a payload records, without its tokens.
struct stepHead {
  bool forgetting = false;
  dictionaryWord::mailCategory label = dictionaryWord::Mail;
  std::uint32_t counted = 1;
  std::uint64_t identity = 0;
  std::uint64_t tokens = 0;
};

// Reads one payload: its step into head, each token to
// useToken(text, times); false when it is not well formed.
template <typename tokenUser>
bool decodePayload(std::string_view payload, stepHead& head,
                   tokenUser useToken) {
  if (payload.size() < 18) {
    return false;
  }
  const char* p = payload.data();
  const char* const end = p + payload.size();
  const unsigned step = static_cast<unsigned char>(p[0]);
  const unsigned label = static_cast<unsigned char>(p[1]);
  if (step > 1 || label > 1) {
    return false;
  }
  head.forgetting = step == 1;
  head.label = label == 1 ? dictionaryWord::Junk : dictionaryWord::Mail;
  head.identity = decodeBigEndian(p + 2, 8);
  head.counted = static_cast<std::uint32_t>(decodeBigEndian(p + 10, 4));
  head.tokens = decodeBigEndian(p + 14, 4);
  p += 18;
  for (std::uint64_t i = 0; i < head.tokens; i++) {
    if (end - p < 4) {
      return false;
    }
    const std::uint64_t length = decodeBigEndian(p, 4);
    p += 4;
    if (static_cast<std::uint64_t>(end - p) < length + 4) {
      return false;
    }
    useToken(std::string_view(p, length),
             static_cast<std::uint32_t>(decodeBigEndian(p + length, 4)));
    p += length + 4;
  }
  return p == end;
}

// The whole records of a bound journal, in order, each handed to
// useRecord(payload) once its length and checksum are right; where the
// last one ends, or 0 for a journal not bound to the store.
template <typename recordUser>
std::size_t eachRecord(std::string_view bytes, const fileBinding& store,
                       recordUser useRecord,
                       std::size_t from = trainingJournal::headerSize) {
  if (bytes.size() < trainingJournal::headerSize ||
      bytes.substr(0, magic.size()) != magic ||
      crc32c(bytes.substr(0, trainingJournal::headerSize - 4)) !=
          decodeBigEndian(bytes.data() + trainingJournal::headerSize - 4, 4) ||
      fileBinding::decode(bytes.data() + magic.size()) != store) {
    return 0;
  }
  std::size_t at = std::max(from, trainingJournal::headerSize);
  while (at <= bytes.size() && bytes.size() - at >= 8) {
    const std::size_t length =
        static_cast<std::size_t>(decodeBigEndian(bytes.data() + at, 4));
    if (length > trainingJournal::maxPayload ||
        bytes.size() - at - 8 < length) {
      break;
    }
    const std::string_view covered = bytes.substr(at, 4 + length);
    if (crc32c(covered) != decodeBigEndian(bytes.data() + at + 4 + length, 4) ||
        !useRecord(covered.substr(4))) {
      break;
    }
    at += 8 + length;
  }
  return at;
}

bool writeAll(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

}  // namespace

std::string trainingJournal::header(const fileBinding& store) {
  std::string out(magic);
  store.appendTo(out);
  appendBigEndian(out, crc32c(out), 4);
  return out;
}

void trainingJournal::appendRecord(std::string& out,
                                   const journalEntry& entry) {
  const tokenizedMessage& message = entry.message;
  const std::size_t start = out.size();
  appendBigEndian(out, 0, 4);  // the length, once known
  out.push_back(static_cast<char>(entry.forgetting ? 1 : 0));
  out.push_back(static_cast<char>(entry.label == dictionaryWord::Junk ? 1 : 0));
  appendBigEndian(out, message.identity(), 8);
  appendBigEndian(out, entry.counted, 4);
  appendBigEndian(out, message.size(), 4);
  for (std::size_t i = 0; i < message.size(); i++) {
    appendBigEndian(out, message.token(i).size(), 4);
    out += message.token(i);
    appendBigEndian(out, message.occurrences(i), 4);
  }
  encodeBigEndian(&out[start], out.size() - start - 4, 4);
  const std::string_view covered(out.data() + start, out.size() - start);
  appendBigEndian(out, crc32c(covered), 4);
}

trainingJournal::contents trainingJournal::parse(std::string_view bytes,
                                                 const fileBinding& store,
                                                 bool withTokens) {
  contents found;
  found.validEnd = eachRecord(bytes, store, [&](std::string_view payload) {
    journalEntry entry{false, dictionaryWord::Mail, tokenizedMessage(true), 1};
    stepHead head;
    const bool whole = decodePayload(
        payload, head,
        [&entry, withTokens](std::string_view text, std::uint32_t times) {
          if (withTokens) {
            dictionaryWord& slot = entry.message.slot();
            slot.set(std::string(text), 0, 0, -1);
            entry.message.addRestored(times);
          }
        });
    if (!whole) {
      return false;
    }
    entry.forgetting = head.forgetting;
    entry.label = head.label;
    entry.counted = head.counted;
    entry.message.restoreIdentity(head.identity);
    if (!withTokens && head.tokens > 0) {
      entry.counted = 1;  // a message with tokens is one learning
    }
    found.entries.push_back(std::move(entry));
    return true;
  });
  found.bound = found.validEnd != 0;
  return found;
}

std::size_t trainingJournal::visit(std::string_view bytes,
                                   const fileBinding& store,
                                   stepVisitor& visitor, std::size_t from) {
  return eachRecord(
      bytes, store,
      [&visitor](std::string_view payload) {
        stepHead head;
        // The whole record is checked before any of it is handed on, as
        // parse takes a record whole or not at all.
        if (!decodePayload(payload, head,
                           [](std::string_view, std::uint32_t) {}) ||
            !visitor.step(head.forgetting, head.label, head.counted,
                          head.tokens > 0)) {
          return false;
        }
        decodePayload(payload, head,
                      [&visitor](std::string_view text, std::uint32_t times) {
                        visitor.token(text, times);
                      });
        return true;
      },
      from);
}

std::string trainingJournal::readFile(const std::string& name) {
  std::string bytes;
  const int fd =
      open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return bytes;
  }
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // Read straight into room for the size seen, and a little more for a
    // record appended meanwhile: one allocation, one copy, whatever the
    // size (a model's journal is read by every classification).
    std::size_t got = 0;
    bytes.resize(static_cast<std::size_t>(info.st_size) + 4096);
    while (true) {
      if (got == bytes.size()) {
        bytes.resize(bytes.size() * 2);
      }
      const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        got = 0;
        break;
      }
      if (n == 0) {
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  close(fd);
  return bytes;
}

bool trainingJournal::append(const std::string& name, const fileBinding& store,
                             const contents& current, std::string_view records,
                             mode_t storeMode) {
  std::string whole = header(store);
  if (current.bound) {
    const int fd =
        open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    const bool regular =
        fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && info.st_size == static_cast<off_t>(current.validEnd)) {
      const bool ok = writeAll(fd, records, info.st_size) && fdatasync(fd) == 0;
      return close(fd) == 0 && ok;
    }
    if (fd >= 0) {
      close(fd);
    }
    if (regular) {
      // A torn tail: the journal is written again without it, never cut
      // in place, so that a file once written only grows and readers may
      // map it.
      whole = readFile(name);
      if (whole.size() < current.validEnd) {
        return false;
      }
      whole.resize(current.validEnd);
    }
  }
  whole += records;
  return safeOutputFile::writeSideFile(name, whole, storeMode);
}

void trainingJournal::replay(const std::vector<journalEntry>& entries,
                             scoringMethod& method) {
  if (entries.empty()) {
    return;
  }
  method.beginChange();
  // A run of steps of one kind is counted at once, as a folder is.
  std::size_t i = 0;
  while (i < entries.size()) {
    const journalEntry& first = entries[i];
    unsigned run = 0;
    for (; i < entries.size() && entries[i].forgetting == first.forgetting &&
           entries[i].label == first.label;
         i++) {
      const journalEntry& e = entries[i];
      run = saturatingAdd(run, e.counted);
      if (e.message.empty()) {
        continue;  // counted, as a folder's message without tokens is
      }
      if (e.forgetting) {
        method.forget(e.message, e.label);
      } else {
        method.learn(e.message, e.label);
      }
    }
    method.countMessages(first.label, run, first.forgetting);
  }
}

void trainingJournal::replay(const std::vector<journalEntry>& entries,
                             trainingRecord& record) {
  record.apply(recordSteps(entries));
}

std::vector<trainingRecord::step> trainingJournal::recordSteps(
    const std::vector<journalEntry>& entries) {
  // Messages without tokens are known together by the identity of none.
  std::vector<trainingRecord::step> steps;
  steps.reserve(entries.size());
  for (const journalEntry& e : entries) {
    steps.push_back({e.message.identity(), e.label,
                     e.message.empty() ? e.counted : 1, e.forgetting});
  }
  return steps;
}

}  // namespace chaffsift
