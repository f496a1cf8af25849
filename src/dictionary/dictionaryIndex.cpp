#include "dictionary/dictionaryIndex.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dictionary/dictionaryWord.h"
#include "dictionary/recordLayout.h"

namespace chaffsift {

namespace {

// The header: 64-bit words in the byte order of the machine that wrote it,
// which the byteOrder word shows; a reader of another order ignores it.
enum headerWord : std::size_t {
  Magic,
  Version,
  ByteOrder,
  DictionarySize,
  DictionaryDevice,
  DictionaryInode,
  DictionarySeconds,
  DictionaryNanoseconds,
  WordCount,
  RecordsStart,
  SlotCount,
  SampleHash,
  HeaderHash,
  HeaderWords,
};
// Then SlotCount slots, then one checksum for every groupSlots of them.
constexpr std::size_t groupSlots = 64;
constexpr std::uint64_t byteOrderMark = 0x0102030405060708;

std::uint64_t magicWord() {
  std::uint64_t magic;
  std::memcpy(&magic, "CSIFTIDX", sizeof magic);
  return magic;
}

std::uint64_t hashBytes(std::uint64_t hash, const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) {
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3;
  }
  return hash;
}

// Any change of one word changes the result: each step is a bijection.
std::uint64_t hashWords(const std::uint64_t* words, std::size_t n) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (std::size_t i = 0; i < n; i++) {
    hash = (hash ^ words[i]) * 0x100000001b3;
    hash ^= hash >> 29;
  }
  return hash;
}

// A hash of samples of the dictionary: its first and last 4 KiB and 64
// pieces spread between. Reading all of it would cost what the index saves;
// the samples catch a file copied over the one indexed or edited in place
// without its modification time changing, in all but contrived cases.
std::uint64_t sampleHash(const char* bytes, std::size_t size) {
  std::uint64_t hash = 0xcbf29ce484222325 ^ size;
  const std::size_t edge = std::min<std::size_t>(size, 4096);
  hash = hashBytes(hash, bytes, edge);
  hash = hashBytes(hash, bytes + size - edge, edge);
  for (std::size_t i = 0; i < 64; i++) {
    const std::size_t at = size / 64 * i;
    hash = hashBytes(hash, bytes + at, std::min<std::size_t>(64, size - at));
  }
  return hash;
}

}  // namespace

std::string dictionaryIndex::nameFor(const std::string& dictionaryName) {
  return dictionaryName + ".idx";
}

std::string dictionaryIndex::contentsFor(const std::string& dictionaryName) {
  mappedFile dictionary;
  if (!dictionary.open(dictionaryName) ||
      dictionary.size() > textIndex::maxPosition) {
    return {};
  }
  const char* bytes = dictionary.data();
  const std::size_t size = dictionary.size();
  const std::size_t first = recordLayout::sizeAt(bytes, size, 0);
  if (first == 0 ||
      recordLayout::text(bytes) != dictionaryWord::pseudoCountsText) {
    return {};
  }
  std::vector<std::uint32_t> offsets;
  std::string_view previous;
  for (std::size_t at = first; at < size;) {
    const std::size_t length = recordLayout::sizeAt(bytes, size, at);
    const std::string_view text = recordLayout::text(bytes + at);
    if (length == 0 || (!offsets.empty() && !(previous < text))) {
      return {};
    }
    offsets.push_back(static_cast<std::uint32_t>(at));
    previous = text;
    at += length;
  }
  if (offsets.empty()) {
    return {};
  }

  textIndex table;
  table.reset(textIndex::capacityFor(offsets.size(), 1, 2));
  for (const std::uint32_t at : offsets) {
    table.place(textIndex::hashOf(recordLayout::text(bytes + at)), at);
  }
  const std::size_t slots = table.capacity();
  std::vector<std::uint64_t> out(HeaderWords + slots + slots / groupSlots);
  const mappedFile::identity& id = dictionary.id();
  out[Magic] = magicWord();
  out[Version] = version;
  out[ByteOrder] = byteOrderMark;
  out[DictionarySize] = id.size;
  out[DictionaryDevice] = id.device;
  out[DictionaryInode] = id.inode;
  out[DictionarySeconds] = id.modifiedSeconds;
  out[DictionaryNanoseconds] = id.modifiedNanoseconds;
  out[WordCount] = offsets.size();
  out[RecordsStart] = first;
  out[SlotCount] = slots;
  out[SampleHash] = sampleHash(bytes, size);
  out[HeaderHash] = hashWords(out.data(), HeaderHash);
  std::copy(table.data(), table.data() + slots, out.begin() + HeaderWords);
  for (std::size_t g = 0; g < slots / groupSlots; g++) {
    out[HeaderWords + slots + g] =
        hashWords(table.data() + g * groupSlots, groupSlots);
  }

  return std::string(reinterpret_cast<const char*>(out.data()),
                     out.size() * sizeof(std::uint64_t));
}

bool dictionaryIndex::open(const std::string& dictionaryName,
                           const mappedFile& dictionary) {
  close();
  if (!file.open(nameFor(dictionaryName)) || file.size() < HeaderWords * 8 ||
      file.size() % 8 != 0) {
    close();
    return false;
  }
  // A mapping starts on a page, so the words are aligned.
  const auto* header = reinterpret_cast<const std::uint64_t*>(file.data());
  const mappedFile::identity& id = dictionary.id();
  const std::uint64_t slots = header[SlotCount];
  const bool matches =
      header[Magic] == magicWord() && header[Version] == version &&
      header[ByteOrder] == byteOrderMark &&
      header[HeaderHash] == hashWords(header, HeaderHash) &&
      header[DictionarySize] == id.size &&
      header[DictionaryDevice] == id.device &&
      header[DictionaryInode] == id.inode &&
      header[DictionarySeconds] == id.modifiedSeconds &&
      header[DictionaryNanoseconds] == id.modifiedNanoseconds &&
      slots >= groupSlots && (slots & (slots - 1)) == 0 &&
      slots <= file.size() / 8 &&
      file.size() / 8 == HeaderWords + slots + slots / groupSlots &&
      header[RecordsStart] < id.size && header[WordCount] > 0 &&
      header[WordCount] <= id.size / recordLayout::size(0) &&
      header[SampleHash] == sampleHash(dictionary.data(), dictionary.size());
  if (!matches) {
    close();
    return false;
  }
  table.borrow(header + HeaderWords, static_cast<std::size_t>(slots));
  checksums = header + HeaderWords + slots;
  words = static_cast<std::size_t>(header[WordCount]);
  start = static_cast<std::size_t>(header[RecordsStart]);
  return true;
}

void dictionaryIndex::close() {
  table.clear();
  file.close();
  checksums = nullptr;
  words = 0;
  start = 0;
}

bool dictionaryIndex::groupIntact(std::size_t group) const {
  return hashWords(table.data() + group * groupSlots, groupSlots) ==
         checksums[group];
}

std::size_t dictionaryIndex::locate(std::string_view text,
                                    const mappedFile& dictionary,
                                    bool& damaged) const {
  const std::uint64_t hash = textIndex::hashOf(text);
  // The groups the probe passes through, up to a free slot, are checked
  // first, so that a damaged slot cannot end the probe early unnoticed.
  const std::size_t slots = table.capacity();
  const std::uint64_t* slot = table.data();
  std::size_t i = static_cast<std::size_t>(hash) & (slots - 1);
  for (std::size_t groups = 0;; groups++) {
    if (groups == slots / groupSlots || !groupIntact(i / groupSlots)) {
      damaged = true;
      return npos;
    }
    const std::size_t end = (i / groupSlots + 1) * groupSlots;
    while (i < end && slot[i] != 0) {
      i++;
    }
    if (i < end) {
      break;
    }
    i = end & (slots - 1);
  }
  const char* bytes = dictionary.data();
  const std::size_t size = dictionary.size();
  return table.find(hash, [&](std::size_t at) {
    return at >= start && recordLayout::sizeAt(bytes, size, at) != 0 &&
           recordLayout::text(bytes + at) == text;
  });
}

}  // namespace chaffsift
