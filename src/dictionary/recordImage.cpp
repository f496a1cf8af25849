#include "dictionary/recordImage.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "dictionary/recordLayout.h"

namespace chaffsift {

namespace {

// Calls visit(offset) for every whole record of bytes[0, size), in order.
template <typename visitor>
void eachRecord(const char* bytes, std::size_t size, visitor visit) {
  for (std::size_t at = 0, length;
       (length = recordLayout::sizeAt(bytes, size, at)) != 0; at += length) {
    visit(at);
  }
}

}  // namespace

recordImage::blockFit recordImage::adoptBlock(largeBlock& records,
                                              std::size_t size) {
  assert(count == 0 && "into an empty image");
  // Offsets are 32-bit; a larger block is left to be merged word by word.
  if (size >= textIndex::maxPosition) {
    return OutOfOrder;
  }
  std::size_t found = 0;
  const std::size_t at = markBlocks(records.get(), size, starts, found);
  if (at == npos) {
    return OutOfOrder;
  }
  const bool whole = at == size;
  if (found > 0) {
    memory = std::move(records);
    bytes = memory.get();
    length = at;
    count = found;
  } else {
    records.reset();
    starts.clear();
  }
  return whole ? Taken : TakenCutShort;
}

void recordImage::adoptMapped(std::unique_ptr<mappedFile> mapped,
                              std::unique_ptr<dictionaryIndex> mappedIndex) {
  assert(count == 0 && "into an empty image");
  const std::size_t start = mappedIndex->recordsStart();
  bytes = mapped->data() + start;
  length = mapped->size() - start;
  count = mappedIndex->wordCount();
  file = std::move(mapped);
  fileIndex = std::move(mappedIndex);
}

const dictionaryWord* recordImage::find(std::string_view text) {
  if (!ahead.empty()) {
    if (const auto known = ahead.find(text); known != ahead.end()) {
      return known->second == npos ? nullptr : &handedOut.at(known->second);
    }
  }
  char scratch[recordLayout::maxSize];
  const char* record = nullptr;
  const std::size_t offset = locate(text, scratch, record);
  if (offset == npos) {
    return nullptr;
  }
  const auto [at, isNew] = handedOut.try_emplace(offset);
  if (isNew) {
    at->second.setFromRecord(record);
  }
  return &at->second;
}

void recordImage::prefetch(const std::vector<std::string_view>& texts) {
  if (!fileIndex) {
    return;
  }
  // Those fetched already (the message rated once beside a journal, then
  // without) are not read again; the others are, unless so many lookups
  // read the whole file soon. What is kept is bounded with the lookups:
  // reading the file whole forgets it.
  std::vector<std::string_view> fresh;
  for (const std::string_view text : texts) {
    if (!ahead.contains(text)) {
      fresh.push_back(text);
    }
  }
  if (fresh.empty() ||
      lookups + fresh.size() > count / wordsPerIndexFileLookup) {
    return;
  }
  std::vector<dictionaryIndex::answer> answers;
  std::string records;
  if (!fileIndex->locateMany(fresh, *file, answers, records)) {
    return;
  }
  for (std::size_t i = 0; i < fresh.size(); i++) {
    const dictionaryIndex::answer& a = answers[i];
    if (!a.decided) {
      continue;
    }
    // Counted as the find it stands for.
    lookups++;
    std::size_t offset = npos;
    if (a.at != npos) {
      offset = a.at - fileIndex->recordsStart();
      const auto [at, isNew] = handedOut.try_emplace(offset);
      if (isNew) {
        at->second.setFromRecord(records.data() + a.recordAt);
      }
    }
    ahead.emplace(fresh[i], offset);
  }
}

const std::vector<dictionaryWord>& recordImage::walk() {
  if (walkCopy.empty()) {
    walkCopy = allWords();
  }
  return walkCopy;
}

std::vector<dictionaryWord> recordImage::takeWords() {
  // What lookups and walks kept goes first, to make room for the words.
  fileIndex.reset();
  index.clear();
  std::unordered_map<std::size_t, dictionaryWord>().swap(handedOut);
  decltype(ahead)().swap(ahead);
  std::vector<dictionaryWord>().swap(walkCopy);
  std::vector<dictionaryWord> words = allWords();
  memory.reset();
  file.reset();
  bytes = nullptr;
  length = 0;
  count = 0;
  std::vector<std::uint32_t>().swap(starts);
  return words;
}

std::vector<dictionaryWord> recordImage::allWords() {
  readIntoMemory();
  std::vector<dictionaryWord> words;
  words.reserve(count);
  preferLargePages(words.data(), words.capacity() * sizeof(dictionaryWord));
  eachRecord(bytes, length, [this, &words](std::size_t at) {
    words.emplace_back();
    words.back().setFromRecord(bytes + at);
  });
  return words;
}

std::size_t recordImage::markBlocks(const char* bytes, std::size_t size,
                                    std::vector<std::uint32_t>& starts,
                                    std::size_t& count) {
  starts.clear();
  std::size_t at = 0;
  count = 0;
  std::string_view previous;
  while (at < size) {
    const std::size_t length = recordLayout::sizeAt(bytes, size, at);
    if (length == 0) {
      break;
    }
    const std::string_view text = recordLayout::text(bytes + at);
    if (count > 0 && !(previous < text)) {
      starts.clear();
      return npos;
    }
    if (count % blockStride == 0) {
      starts.push_back(static_cast<std::uint32_t>(at));
    }
    count++;
    previous = text;
    at += length;
  }
  return at;
}

std::string_view recordImage::textAt(std::size_t offset) const {
  return recordLayout::text(bytes + offset);
}

void recordImage::readIntoMemory() {
  if (!file || memory) {
    return;
  }
  const std::size_t start = static_cast<std::size_t>(bytes - file->data());
  largeBlock records = allocateLargeBlock(length);
  // Should the file no longer read, the mapping still serves.
  if (records && file->readAt(start, records.get(), length)) {
    memory = std::move(records);
    bytes = memory.get();
  }
}

void recordImage::searchInMemory() {
  // The words fetched ahead are found in memory now, where each find would
  // otherwise ask this first.
  ahead.clear();
  readIntoMemory();
  lookups = 0;
  // Records out of order (a file changed since it was indexed) leave no
  // block starts, and so the hash index at once.
  std::size_t found = 0;
  markBlocks(bytes, length, starts, found);
}

void recordImage::buildIndex() {
  // Three quarters full at most: the records are kept for lookups alone,
  // and the index should not cost more memory than the words would.
  index.reset(textIndex::capacityFor(count, 3, 4));
  eachRecord(bytes, length, [this](std::size_t at) {
    index.place(textIndex::hashOf(textAt(at)), at);
  });
}

std::size_t recordImage::locate(std::string_view text, char* scratch,
                                const char*& record) {
  if (fileIndex && ++lookups > count / wordsPerIndexFileLookup) {
    fileIndex.reset();
    searchInMemory();
  }
  if (fileIndex) {
    bool damaged = false;
    const std::size_t at = fileIndex->locate(text, *file, scratch, damaged);
    if (!damaged) {
      record = scratch;
      return at == npos ? npos : at - fileIndex->recordsStart();
    }
    // The records are sound (they were checked against the index's record
    // of them); only the index is not: they are searched in memory now.
    fileIndex.reset();
    searchInMemory();
  }
  if (index.empty() &&
      (starts.empty() || ++lookups > count / wordsPerStartsLookup)) {
    buildIndex();
  }
  std::size_t at = npos;
  if (!index.empty()) {
    at = index.find(textIndex::hashOf(text),
                    [this, text](std::size_t o) { return textAt(o) == text; });
  } else {
    at = searchStarts(text);
  }
  if (at != npos) {
    record = bytes + at;
  }
  return at;
}

std::size_t recordImage::searchStarts(std::string_view text) const {
  // The last block whose first word is not after text, then along it.
  const auto after =
      std::upper_bound(starts.begin(), starts.end(), text,
                       [this](std::string_view t, std::uint32_t offset) {
                         return t < textAt(offset);
                       });
  if (after == starts.begin()) {
    return npos;
  }
  std::size_t at = *(after - 1);
  for (std::size_t n = 0; n < blockStride && at < length; n++) {
    const std::string_view here = textAt(at);
    if (here == text) {
      return at;
    }
    if (text < here) {
      return npos;
    }
    at += recordLayout::size(here.size());
  }
  return npos;
}

}  // namespace chaffsift
