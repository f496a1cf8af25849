#include "dictionary/dictionaryIndex.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionaryWord.h"
#include "dictionary/recordLayout.h"
#include "dictionary/textIndex.h"
#include "platform/bigEndian.h"
#include "platform/fnv1a.h"

namespace chaffsift {

namespace {

// The file is a run of 512-byte blocks of 64-bit words, each most
// significant byte first on every host. The first block is the header;
// each of the others is a bucket of slotsPerBucket slots and their
// checksum.
enum headerWord : std::size_t {
  Magic,
  Version,
  DictionarySize,
  DictionaryDevice,
  DictionaryInode,
  DictionaryModifiedSeconds,
  DictionaryModifiedNanoseconds,
  DictionaryChangedSeconds,
  DictionaryChangedNanoseconds,
  WordCount,
  RecordsStart,
  BucketCount,
  SampleHash,
  HeaderHash,
};
constexpr std::size_t blockWords = 64;
constexpr std::size_t blockSize = blockWords * sizeof(std::uint64_t);
constexpr std::size_t slotsPerBucket = blockWords - 1;

// The words of a block's bytes.
void decodeBlock(const char* bytes, std::uint64_t (&words)[blockWords]) {
  for (std::size_t i = 0; i < blockWords; i++) {
    words[i] = decodeBigEndian(bytes + i * sizeof words[i], sizeof words[i]);
  }
}

// Reads the block at offset into words; false when the file has no such
// block.
bool readBlock(const mappedFile& file, std::size_t offset,
               std::uint64_t (&words)[blockWords]) {
  char bytes[blockSize];
  if (!file.readAt(offset, bytes, blockSize)) {
    return false;
  }
  decodeBlock(bytes, words);
  return true;
}

// The file starts with these bytes.
std::uint64_t magicWord() {
  return decodeBigEndian("CSIFTIDX", 8);
}

// Any change of one word changes the result: each step is a bijection.
std::uint64_t hashWords(std::uint64_t seed, const std::uint64_t* words,
                        std::size_t n) {
  std::uint64_t hash = fnv1a64Start ^ seed;
  for (std::size_t i = 0; i < n; i++) {
    hash = fnv1a64Step(hash, words[i]);
    hash ^= hash >> 29;
  }
  return hash;
}

// A hash of samples of the dictionary: its first and last 4 KiB and 64
// pieces spread between. Reading all of it would cost what the index saves;
// the samples catch a file copied over the one indexed or edited in place
// without its modification time changing, in all but contrived cases.
// False when the file cannot be read.
bool sampleHash(const mappedFile& dictionary, std::uint64_t& hash) {
  const std::size_t size = dictionary.size();
  hash = fnv1a64Start ^ size;
  char piece[4096];
  const std::size_t edge = std::min<std::size_t>(size, sizeof piece);
  if (!dictionary.readAt(0, piece, edge)) {
    return false;
  }
  hash = fnv1a64({piece, edge}, hash);
  if (!dictionary.readAt(size - edge, piece, edge)) {
    return false;
  }
  hash = fnv1a64({piece, edge}, hash);
  for (std::size_t i = 0; i < 64; i++) {
    const std::size_t at = size / 64 * i;
    const std::size_t n = std::min<std::size_t>(64, size - at);
    if (!dictionary.readAt(at, piece, n)) {
      return false;
    }
    hash = fnv1a64({piece, n}, hash);
  }
  return true;
}

// Where the probe for a hash starts among slotCount slots. Version 3 took
// the hash's low half as it is; but FNV-1a's last multiplication carries a
// token's last byte into a few low bits only, so tokens that differ there
// started side by side, and the runs of full slots grew to thousands: a
// lookup read four buckets and more. From version 4 the hash is mixed by a
// multiplication first, whose high half depends on every bit.
std::size_t firstSlot(std::uint64_t hash, std::size_t slotCount,
                      std::uint64_t version) {
  const std::uint64_t spread =
      version < 4 ? hash & 0xFFFFFFFF : (hash * 0x9E3779B97F4A7C15u) >> 32;
  return static_cast<std::size_t>((spread * slotCount) >> 32);
}

// Pieces of a file no further apart than this are read in one go: copying
// the gap costs less than the system call that a read of its own would.
constexpr std::size_t nearBytes = 8192;
// A read that joins pieces reads at most this much (more than a piece).
constexpr std::size_t mostJoined = std::size_t{1} << 16;

// Reads each piece (offset, length) of pieces, in ascending order of
// offset, and calls use(k, bytes) with the k-th; near pieces share a read
// into buffer (mostJoined bytes). False when a piece does not read.
template <typename user>
bool readNear(const mappedFile& file,
              const std::vector<std::pair<std::size_t, std::size_t>>& pieces,
              char* buffer, user use) {
  for (std::size_t first = 0, last; first < pieces.size(); first = last) {
    const std::size_t from = pieces[first].first;
    std::size_t to = from + pieces[first].second;
    for (last = first + 1; last < pieces.size(); last++) {
      const std::size_t end =
          std::max(to, pieces[last].first + pieces[last].second);
      if (pieces[last].first > to + nearBytes || end - from > mostJoined) {
        break;
      }
      to = end;
    }
    if (!file.readAt(from, buffer, to - from)) {
      return false;
    }
    for (std::size_t k = first; k < last; k++) {
      use(k, buffer + (pieces[k].first - from));
    }
  }
  return true;
}

// Calls visit(offset, text) for every record from offset first to the end
// of the file, in order, until it returns false; reads the file in pieces,
// so that a large dictionary costs no large buffer. False when visit did,
// or the file cannot be read, or its last record is cut short.
template <typename visitor>
bool eachRecord(const mappedFile& file, std::size_t first, visitor visit) {
  std::vector<char> piece(std::size_t{1} << 16);
  const std::size_t size = file.size();
  for (std::size_t at = first; at < size;) {
    const std::size_t n = std::min(piece.size(), size - at);
    if (!file.readAt(at, piece.data(), n)) {
      return false;
    }
    // A piece holds several whole records; the one it cuts short starts
    // the next piece, unless the file ends in it.
    std::size_t used = 0;
    while (const std::size_t length =
               recordLayout::sizeAt(piece.data(), n, used)) {
      if (!visit(at + used, recordLayout::text(piece.data() + used))) {
        return false;
      }
      used += length;
    }
    if (used == 0) {
      return false;
    }
    at += used;
  }
  return true;
}

}  // namespace

std::string dictionaryIndex::nameFor(const std::string& dictionaryName) {
  return dictionaryName + ".idx";
}

dictionaryIndex::contents dictionaryIndex::contentsFor(
    const std::string& dictionaryName, std::uint64_t layout) {
  mappedFile dictionary;
  if (!dictionary.open(dictionaryName, "dictionary file") ||
      dictionary.size() > textIndex::maxPosition) {
    return {};
  }
  char counts[recordLayout::maxSize];
  const std::size_t size = dictionary.size();
  const std::size_t head = std::min(size, sizeof counts);
  if (!dictionary.readAt(0, counts, head)) {
    return {};
  }
  const std::size_t first = recordLayout::sizeAt(counts, head, 0);
  if (first == 0 ||
      recordLayout::text(counts) != dictionaryWord::pseudoCountsText) {
    return {};
  }
  std::size_t wordCount = 0;
  std::string previous;
  const bool ascending =
      eachRecord(dictionary, first, [&](std::size_t, std::string_view text) {
        if (wordCount > 0 && !(std::string_view(previous) < text)) {
          return false;
        }
        wordCount++;
        previous = text;
        return true;
      });
  if (!ascending) {
    return {};
  }
  std::uint64_t sample = 0;
  if (wordCount == 0 || !sampleHash(dictionary, sample)) {
    return {};
  }

  // At most half full, so that probes stay short and seldom leave a bucket.
  const std::size_t bucketCount =
      (2 * wordCount + slotsPerBucket - 1) / slotsPerBucket;
  const std::size_t slotCount = bucketCount * slotsPerBucket;
  contents made;
  made.size = (1 + bucketCount) * blockSize;
  made.bytes = allocateLargeBlock(made.size);
  if (!made.bytes) {
    return {};
  }
  std::fill_n(made.bytes.get(), made.size, '\0');
  // Fresh memory from the allocator is aligned for any fundamental type.
  auto* out = reinterpret_cast<std::uint64_t*>(made.bytes.get());
  const auto slot = [out](std::size_t k) -> std::uint64_t& {
    return out[(1 + k / slotsPerBucket) * blockWords + k % slotsPerBucket];
  };
  const bool placed =
      eachRecord(dictionary, first, [&](std::size_t at, std::string_view text) {
        const std::uint64_t hash = textIndex::hashOf(text);
        std::size_t k = firstSlot(hash, slotCount, layout);
        while (slot(k) != 0) {
          k = k + 1 == slotCount ? 0 : k + 1;
        }
        slot(k) = ((hash >> 32) << 32) | (static_cast<std::uint64_t>(at) + 1);
        return true;
      });
  if (!placed) {
    return {};
  }

  const mappedFile::identity& id = dictionary.id();
  out[Magic] = magicWord();
  out[Version] = layout;
  out[DictionarySize] = id.size;
  out[DictionaryDevice] = id.device;
  out[DictionaryInode] = id.inode;
  out[DictionaryModifiedSeconds] = id.modifiedSeconds;
  out[DictionaryModifiedNanoseconds] = id.modifiedNanoseconds;
  out[DictionaryChangedSeconds] = id.changedSeconds;
  out[DictionaryChangedNanoseconds] = id.changedNanoseconds;
  out[WordCount] = wordCount;
  out[RecordsStart] = first;
  out[BucketCount] = bucketCount;
  out[SampleHash] = sample;
  out[HeaderHash] = hashWords(0, out, HeaderHash);
  for (std::size_t b = 0; b < bucketCount; b++) {
    std::uint64_t* bucket = out + (1 + b) * blockWords;
    bucket[slotsPerBucket] = hashWords(b, bucket, slotsPerBucket);
  }
  // Each word in the file's byte order, over its own place in memory.
  for (std::size_t i = 0; i < made.size / sizeof *out; i++) {
    encodeBigEndian(made.bytes.get() + i * sizeof *out, out[i], sizeof *out);
  }
  return made;
}

bool dictionaryIndex::open(const std::string& dictionaryName,
                           const mappedFile& dictionary) {
  close();
  std::uint64_t header[blockWords];
  // Only a regular file of its own: a link or a pipe at its name is not
  // one this program wrote.
  if (!file.open(nameFor(dictionaryName), "dictionary index file",
                 mappedFile::RefuseLink) ||
      file.size() % blockSize != 0 || !readBlock(file, 0, header)) {
    close();
    return false;
  }
  const mappedFile::identity& id = dictionary.id();
  std::uint64_t sample = 0;
  const bool matches =
      header[Magic] == magicWord() &&
      (header[Version] == version || header[Version] == 3) &&
      header[HeaderHash] == hashWords(0, header, HeaderHash) &&
      header[DictionarySize] == id.size &&
      header[DictionaryDevice] == id.device &&
      header[DictionaryInode] == id.inode &&
      header[DictionaryModifiedSeconds] == id.modifiedSeconds &&
      header[DictionaryModifiedNanoseconds] == id.modifiedNanoseconds &&
      header[DictionaryChangedSeconds] == id.changedSeconds &&
      header[DictionaryChangedNanoseconds] == id.changedNanoseconds &&
      header[BucketCount] > 0 &&
      file.size() / blockSize - 1 == header[BucketCount] &&
      header[RecordsStart] < id.size && header[WordCount] > 0 &&
      header[WordCount] <= id.size / recordLayout::size(0) &&
      sampleHash(dictionary, sample) && header[SampleHash] == sample;
  if (!matches) {
    close();
    return false;
  }
  layout = header[Version];
  buckets = static_cast<std::size_t>(header[BucketCount]);
  words = static_cast<std::size_t>(header[WordCount]);
  start = static_cast<std::size_t>(header[RecordsStart]);
  return true;
}

void dictionaryIndex::close() {
  file.close();
  layout = 0;
  buckets = 0;
  words = 0;
  start = 0;
}

std::size_t dictionaryIndex::locate(std::string_view text,
                                    const mappedFile& dictionary, char* record,
                                    bool& damaged) const {
  const std::uint64_t hash = textIndex::hashOf(text);
  const std::uint64_t tag = hash >> 32;
  const std::size_t recordSize = recordLayout::size(text.size());
  std::size_t slot = firstSlot(hash, buckets * slotsPerBucket, layout);
  // Along the buckets from the first slot to a free one, wrapping from the
  // last bucket to the first, maybe back into the first slots of the bucket
  // it started in; a probe longer than that means an index this program
  // did not write.
  for (std::size_t visited = 0; visited <= buckets; visited++) {
    const std::size_t b = slot / slotsPerBucket;
    std::uint64_t bucket[blockWords];
    if (!readBlock(file, (1 + b) * blockSize, bucket) ||
        bucket[slotsPerBucket] != hashWords(b, bucket, slotsPerBucket)) {
      break;
    }
    for (std::size_t i = slot % slotsPerBucket; i < slotsPerBucket; i++) {
      if (bucket[i] == 0) {
        return npos;
      }
      if ((bucket[i] >> 32) != tag) {
        continue;
      }
      const std::size_t at =
          static_cast<std::size_t>(bucket[i] & 0xFFFFFFFF) - 1;
      // A slot outside the records is not one this program wrote.
      if (at < start || at >= dictionary.size()) {
        damaged = true;
        return npos;
      }
      // A record too close to the end for this text is another word's.
      if (recordSize > dictionary.size() - at) {
        continue;
      }
      // The file shrank under the run: no answer from it is sure now.
      if (!dictionary.readAt(at, record, recordSize)) {
        damaged = true;
        return npos;
      }
      if (recordLayout::textLength(record) == text.size() &&
          recordLayout::text(record) == text) {
        return at;
      }
    }
    slot = b + 1 == buckets ? 0 : (b + 1) * slotsPerBucket;
  }
  damaged = true;
  return npos;
}

bool dictionaryIndex::locateMany(const std::vector<std::string_view>& texts,
                                 const mappedFile& dictionary,
                                 std::vector<answer>& answers,
                                 std::string& records) const {
  answers.assign(texts.size(), answer{});
  records.clear();
  const std::size_t slotCount = buckets * slotsPerBucket;
  // The texts in the order of the slots their probes start at.
  struct probe {
    std::size_t slot;
    std::size_t text;
    std::uint64_t hash;
  };
  std::vector<probe> probes;
  probes.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); i++) {
    const std::uint64_t hash = textIndex::hashOf(texts[i]);
    probes.push_back({firstSlot(hash, slotCount, layout), i, hash});
  }
  std::sort(probes.begin(), probes.end(),
            [](const probe& a, const probe& b) { return a.slot < b.slot; });
  // Each bucket once, and where its probes begin.
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::vector<std::size_t> firstProbe;
  for (std::size_t p = 0; p < probes.size(); p++) {
    const std::size_t at = (1 + probes[p].slot / slotsPerBucket) * blockSize;
    if (pieces.empty() || pieces.back().first != at) {
      pieces.emplace_back(at, blockSize);
      firstProbe.push_back(p);
    }
  }
  firstProbe.push_back(probes.size());
  // For each probe that meets one slot of its tag before a free one, in its
  // bucket, the piece of the record to read and its text.
  std::vector<std::pair<std::size_t, std::size_t>> recordPieces;
  bool sound = true;
  std::unique_ptr<char[]> buffer =
      std::make_unique_for_overwrite<char[]>(mostJoined);
  const bool bucketsRead = readNear(
      file, pieces, buffer.get(), [&](std::size_t k, const char* bytes) {
        std::uint64_t bucket[blockWords];
        decodeBlock(bytes, bucket);
        const std::size_t b = pieces[k].first / blockSize - 1;
        if (bucket[slotsPerBucket] != hashWords(b, bucket, slotsPerBucket)) {
          sound = false;
          return;
        }
        for (std::size_t p = firstProbe[k]; p < firstProbe[k + 1]; p++) {
          const probe& pr = probes[p];
          const std::uint64_t tag = pr.hash >> 32;
          std::size_t candidates = 0;
          std::size_t at = 0;
          bool ended = false;
          for (std::size_t s = pr.slot % slotsPerBucket; s < slotsPerBucket;
               s++) {
            if (bucket[s] == 0) {
              ended = true;
              break;
            }
            if ((bucket[s] >> 32) == tag) {
              candidates++;
              at = static_cast<std::size_t>(bucket[s] & 0xFFFFFFFF) - 1;
            }
          }
          if (!ended || candidates > 1) {
            continue;
          }
          if (candidates == 0) {
            answers[pr.text].decided = true;
            continue;
          }
          const std::size_t size = recordLayout::size(texts[pr.text].size());
          if (at >= start && at < dictionary.size() &&
              size <= dictionary.size() - at) {
            recordPieces.emplace_back(at, pr.text);
          }
        }
      });
  if (!bucketsRead || !sound) {
    answers.assign(texts.size(), answer{});
    return false;
  }
  std::sort(recordPieces.begin(), recordPieces.end());
  std::vector<std::pair<std::size_t, std::size_t>> sized;
  sized.reserve(recordPieces.size());
  for (const auto& [at, text] : recordPieces) {
    sized.emplace_back(at, recordLayout::size(texts[text].size()));
  }
  const bool recordsRead = readNear(
      dictionary, sized, buffer.get(), [&](std::size_t k, const char* record) {
        const std::size_t i = recordPieces[k].second;
        answer& a = answers[i];
        a.decided = true;
        if (recordLayout::textLength(record) == texts[i].size() &&
            recordLayout::text(record) == texts[i]) {
          a.at = sized[k].first;
          a.recordAt = records.size();
          records.append(record, sized[k].second);
        }
      });
  if (!recordsRead) {
    answers.assign(texts.size(), answer{});
    return false;
  }
  return true;
}

}  // namespace chaffsift
