#include "dictionary/wordStore.h"

#include <cassert>
#include <utility>

namespace chaffsift {

namespace {

// Past this many changed words a table costs less than looking in two
// places.
constexpr std::size_t mostChanges = 65536;

}  // namespace

wordStore& wordStore::operator=(wordStore&& other) noexcept {
  if (this != &other) {
    table = std::move(other.table);
    image = std::move(other.image);
    changes = std::move(other.changes);
    added = other.added;
    other.clear();
  }
  return *this;
}

void wordStore::clear() {
  image.reset();
  table.clear();
  changes.clear();
  added = 0;
}

dictionaryWord* wordStore::findToChange(std::string_view text) {
  if (image && changes.size() < mostChanges) {
    if (const auto at = changes.find(text); at != changes.end()) {
      return &at->second;
    }
    const dictionaryWord* stored = image->find(text);
    if (stored == nullptr) {
      return nullptr;
    }
    return &changes.emplace(stored->text, *stored).first->second;
  }
  makeChangeable();
  return table.findToChange(text);
}

void wordStore::insert(const dictionaryWord& w) {
  if (image && changes.size() < mostChanges) {
    changes.emplace(w.text, w);
    added++;
    return;
  }
  makeChangeable();
  table.insert(w);
}

wordStore::const_iterator wordStore::begin() const {
  // A walk sees the changed words in their places: the image becomes the
  // table first. That changes where the words lie, not what they hold.
  if (image && !changes.empty()) {
    const_cast<wordStore*>(this)->makeChangeable();
  }
  return image ? const_iterator(image->walk().data()) : table.begin();
}

wordStore::const_iterator wordStore::end() const {
  if (image && !changes.empty()) {
    const_cast<wordStore*>(this)->makeChangeable();
  }
  if (image) {
    const std::vector<dictionaryWord>& words = image->walk();
    return const_iterator(words.data() + words.size());
  }
  return table.end();
}

recordImage::blockFit wordStore::adoptBlock(largeBlock& records,
                                            std::size_t size) {
  assert(empty() && "into an empty store");
  clear();
  auto taken = std::make_unique<recordImage>();
  const recordImage::blockFit fit = taken->adoptBlock(records, size);
  if (taken->size() > 0) {
    image = std::move(taken);
  }
  return fit;
}

void wordStore::adoptMapped(std::unique_ptr<mappedFile> file,
                            std::unique_ptr<dictionaryIndex> index) {
  assert(empty() && "into an empty store");
  clear();
  image = std::make_unique<recordImage>();
  image->adoptMapped(std::move(file), std::move(index));
}

void wordStore::makeChangeable() {
  if (!image) {
    return;
  }
  table.assignInOrder(image->takeWords());
  image.reset();
  for (auto& [text, w] : changes) {
    if (dictionaryWord* stored = table.findToChange(text)) {
      *stored = std::move(w);
    } else {
      table.insert(w);
    }
  }
  changes.clear();
  added = 0;
}

}  // namespace chaffsift
