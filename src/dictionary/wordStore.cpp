#include "dictionary/wordStore.h"

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

#include <cassert>
#include <utility>

#include "dictionary/recordLayout.h"

namespace chaffsift {

namespace {

// The lock of what const operations keep, taken only when the process runs
// more than one thread: an uncontended lock still costs a tenth of a
// lookup, and a run that tests many messages makes millions of them.
class cacheHold {
 public:
  explicit cacheHold(std::mutex& m) : held(onlyThread() ? nullptr : &m) {
    if (held != nullptr) {
      held->lock();
    }
  }
  cacheHold(const cacheHold&) = delete;
  cacheHold& operator=(const cacheHold&) = delete;
  ~cacheHold() {
    if (held != nullptr) {
      held->unlock();
    }
  }

 private:
  static bool onlyThread() {
#if __has_include(<sys/single_threaded.h>)
    return __libc_single_threaded != 0;
#else
    return false;
#endif
  }
  std::mutex* held;
};

// Calls visit(offset) for every whole record of bytes[0, size), in order.
template <typename visitor>
void eachRecord(const char* bytes, std::size_t size, visitor visit) {
  for (std::size_t at = 0, length;
       (length = recordLayout::sizeAt(bytes, size, at)) != 0; at += length) {
    visit(at);
  }
}

}  // namespace

wordStore& wordStore::operator=(wordStore&& other) noexcept {
  if (this != &other) {
    clear();
    words = std::move(other.words);
    inOrder = other.inOrder;
    index = std::move(other.index);
    imageBlock = std::move(other.imageBlock);
    imageFile = std::move(other.imageFile);
    imageBytes = other.imageBytes;
    imageSize = other.imageSize;
    imageCount = other.imageCount;
    imageBlocks = std::move(other.imageBlocks);
    imageFileIndex = std::move(other.imageFileIndex);
    other.clear();
  }
  return *this;
}

const dictionaryWord* wordStore::find(std::string_view text) const {
  if (!imageHeld()) {
    const std::size_t position = locate(text);
    return position == npos ? nullptr : &words[position];
  }
  const cacheHold hold(cacheLock);
  char scratch[recordLayout::maxSize];
  const char* record = nullptr;
  const std::size_t offset = imageLocate(text, scratch, record);
  if (offset == npos) {
    return nullptr;
  }
  const auto [at, isNew] = imageWords.try_emplace(offset);
  if (isNew) {
    at->second.setFromRecord(record);
  }
  return &at->second;
}

dictionaryWord* wordStore::findToChange(std::string_view text) {
  unpack();
  if (index.empty() && inOrder != words.size()) {
    buildIndex();
  }
  const std::size_t position = locate(text);
  return position == npos ? nullptr : &words[position];
}

bool wordStore::followsAll(std::string_view text) {
  unpack();
  return inOrder == words.size() && (words.empty() || words.back().text < text);
}

void wordStore::insert(const dictionaryWord& w) {
  unpack();
  changed();
  const bool ascends =
      inOrder == words.size() && (words.empty() || words.back().text < w.text);
  // Without an index only an ascending word can come without breaking the
  // binary search; any other needs the index.
  const bool indexed = !index.empty() || !ascends;
  // While the vector moves to a larger block, old and new block are both
  // resident; the index makes way and is built again after.
  if (words.size() == words.capacity()) {
    index.clear();
  }
  words.push_back(w);
  if (ascends) {
    inOrder++;
  }
  if (!indexed) {
    return;
  }
  // Kept at most half full, so that probes stay short.
  if (index.empty() || 2 * words.size() + 2 > index.capacity()) {
    buildIndex();
  } else {
    index.place(textIndex::hashOf(w.text), words.size() - 1);
  }
}

std::vector<dictionaryWord>& wordStore::settled() {
  unpack();
  changed();
  if (inOrder == words.size()) {
    return words;
  }
  // Positions change; the index goes before the merge needs its memory.
  index.clear();
  const auto byText = [](const dictionaryWord& a, const dictionaryWord& b) {
    return a.text < b.text;
  };
  const auto firstNew = words.begin() + static_cast<std::ptrdiff_t>(inOrder);
  std::sort(firstNew, words.end(), byText);
  if (inOrder > 0) {
    // Merged from the back, so only the new words need room elsewhere.
    storedWords added(std::make_move_iterator(firstNew),
                      std::make_move_iterator(words.end()));
    std::size_t old = inOrder;
    std::size_t fresh = added.size();
    std::size_t out = words.size();
    while (fresh > 0) {
      if (old > 0 && added[fresh - 1].text < words[old - 1].text) {
        words[--out] = std::move(words[--old]);
      } else {
        words[--out] = std::move(added[--fresh]);
      }
    }
  }
  inOrder = words.size();
  return words;
}

std::size_t wordStore::size() const {
  return imageHeld() ? imageCount : words.size();
}

void wordStore::clear() {
  changed();
  words.clear();
  inOrder = 0;
  index.clear();
  imageBlock.reset();
  imageFile.reset();
  imageBytes = nullptr;
  imageSize = 0;
  imageCount = 0;
  imageBlocks.clear();
}

wordStore::const_iterator wordStore::begin() const {
  const_iterator it;
  if (imageHeld()) {
    const cacheHold hold(cacheLock);
    if (!walkCopied) {
      readImage();
      walkCopy.reserve(imageCount);
      eachRecord(imageBytes, imageSize, [this](std::size_t at) {
        walkCopy.emplace_back();
        walkCopy.back().setFromRecord(imageBytes + at);
      });
      walkCopied = true;
    }
    it.word = walkCopy.data();
  } else if (inOrder != words.size()) {
    const cacheHold hold(cacheLock);
    if (walkOrder.size() != words.size()) {
      walkOrder.clear();
      walkOrder.reserve(words.size());
      for (const dictionaryWord& w : words) {
        walkOrder.push_back(&w);
      }
      std::sort(walkOrder.begin(), walkOrder.end(),
                [](const dictionaryWord* a, const dictionaryWord* b) {
                  return a->text < b->text;
                });
    }
    it.order = walkOrder.data();
  } else {
    it.word = words.data();
  }
  return it;
}

wordStore::const_iterator wordStore::end() const {
  const_iterator it = begin();
  if (it.order != nullptr) {
    it.order += walkOrder.size();
  } else if (imageHeld()) {
    it.word += walkCopy.size();
  } else {
    it.word += words.size();
  }
  return it;
}

std::size_t wordStore::markBlocks(const char* bytes, std::size_t size,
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
    if (count % imageStride == 0) {
      starts.push_back(static_cast<std::uint32_t>(at));
    }
    count++;
    previous = text;
    at += length;
  }
  return at;
}

wordStore::blockFit wordStore::adoptBlock(block& records, std::size_t size) {
  assert(empty() && "into an empty store");
  clear();
  // Offsets are 32-bit; a larger block is left to be merged word by word.
  if (size >= textIndex::maxPosition) {
    return OutOfOrder;
  }
  std::size_t count = 0;
  const std::size_t at = markBlocks(records.get(), size, imageBlocks, count);
  if (at == npos) {
    return OutOfOrder;
  }
  const bool whole = at == size;
  if (count > 0) {
    imageBlock = std::move(records);
    imageBytes = imageBlock.get();
    imageSize = at;
    imageCount = count;
  } else {
    records.reset();
    imageBlocks.clear();
  }
  return whole ? Taken : TakenCutShort;
}

void wordStore::adoptMapped(std::unique_ptr<mappedFile> file,
                            std::unique_ptr<dictionaryIndex> fileIndex) {
  assert(empty() && "into an empty store");
  clear();
  const std::size_t start = fileIndex->recordsStart();
  imageBytes = file->data() + start;
  imageSize = file->size() - start;
  imageCount = fileIndex->wordCount();
  imageFile = std::move(file);
  imageFileIndex = std::move(fileIndex);
}

void wordStore::unpack() {
  if (!imageHeld()) {
    return;
  }
  changed();
  readImage();
  words.reserve(imageCount);
  preferLargePages(words.data(), words.capacity() * sizeof(dictionaryWord));
  eachRecord(imageBytes, imageSize, [this](std::size_t at) {
    words.emplace_back();
    words.back().setFromRecord(imageBytes + at);
  });
  inOrder = words.size();
  imageBlock.reset();
  imageFile.reset();
  imageBytes = nullptr;
  imageSize = 0;
  imageCount = 0;
  std::vector<std::uint32_t>().swap(imageBlocks);
}

void wordStore::changed() {
  imageFileIndex.reset();
  imageIndex.clear();
  imageLookups = 0;
  imageWords.clear();
  storedWords().swap(walkCopy);
  walkCopied = false;
  std::vector<const dictionaryWord*>().swap(walkOrder);
}

std::size_t wordStore::locate(std::string_view text) const {
  if (index.empty()) {
    assert(inOrder == words.size());
    const auto at = std::lower_bound(
        words.begin(), words.end(), text,
        [](const dictionaryWord& w, std::string_view t) { return w.text < t; });
    return at != words.end() && at->text == text
               ? static_cast<std::size_t>(at - words.begin())
               : npos;
  }
  return index.find(textIndex::hashOf(text), [this, text](std::size_t at) {
    return words[at].text == text;
  });
}

void wordStore::buildIndex() {
  index.reset(textIndex::capacityFor(words.size(), 1, 2));
  for (std::size_t i = 0; i < words.size(); i++) {
    index.place(textIndex::hashOf(words[i].text), i);
  }
}

std::string_view wordStore::imageText(std::size_t offset) const {
  return recordLayout::text(imageBytes + offset);
}

void wordStore::readImage() const {
  if (!imageFile || imageBlock) {
    return;
  }
  const std::size_t start =
      static_cast<std::size_t>(imageBytes - imageFile->data());
  block records = allocateLargeBlock(imageSize);
  // Should the file no longer read, the mapping still serves.
  if (records && imageFile->readAt(start, records.get(), imageSize)) {
    imageBlock = std::move(records);
    imageBytes = imageBlock.get();
  }
}

void wordStore::searchInMemory() const {
  readImage();
  imageLookups = 0;
  // Records out of order (a file changed since it was indexed) leave no
  // block starts, and so the hash index at once.
  std::size_t count = 0;
  markBlocks(imageBytes, imageSize, imageBlocks, count);
}

void wordStore::buildImageIndex() const {
  // Three quarters full at most: the records are kept for lookups alone,
  // and the index should not cost more memory than the words would.
  imageIndex.reset(textIndex::capacityFor(imageCount, 3, 4));
  eachRecord(imageBytes, imageSize, [this](std::size_t at) {
    imageIndex.place(textIndex::hashOf(imageText(at)), at);
  });
}

std::size_t wordStore::imageLocate(std::string_view text, char* scratch,
                                   const char*& record) const {
  // Many lookups (a run that tests many messages) pay for reading the
  // records into memory and searching them there: a lookup through the
  // index file costs about what a few hundred records cost to read.
  if (imageFileIndex && ++imageLookups > imageCount / 256) {
    imageFileIndex.reset();
    searchInMemory();
  }
  if (imageFileIndex) {
    bool damaged = false;
    const std::size_t at =
        imageFileIndex->locate(text, *imageFile, scratch, damaged);
    if (!damaged) {
      record = scratch;
      return at == npos ? npos : at - imageFileIndex->recordsStart();
    }
    // The records are sound (they were checked against the index's record
    // of them); only the index is not: they are searched in memory now.
    imageFileIndex.reset();
    searchInMemory();
  }
  // Many lookups (a run that tests many messages) pay for an index.
  if (imageIndex.empty() &&
      (imageBlocks.empty() || ++imageLookups > imageCount / 8)) {
    buildImageIndex();
  }
  std::size_t at = npos;
  if (!imageIndex.empty()) {
    at = imageIndex.find(textIndex::hashOf(text), [this, text](std::size_t o) {
      return imageText(o) == text;
    });
  } else {
    at = imageSearch(text);
  }
  if (at != npos) {
    record = imageBytes + at;
  }
  return at;
}

std::size_t wordStore::imageSearch(std::string_view text) const {
  // The last block whose first word is not after text, then along it.
  const auto after =
      std::upper_bound(imageBlocks.begin(), imageBlocks.end(), text,
                       [this](std::string_view t, std::uint32_t offset) {
                         return t < imageText(offset);
                       });
  if (after == imageBlocks.begin()) {
    return npos;
  }
  std::size_t at = *(after - 1);
  for (std::size_t n = 0; n < imageStride && at < imageSize; n++) {
    const std::string_view here = imageText(at);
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
