#include "dictionary/dictionary.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>
#include <utility>

#include "dictionary/dataTable.h"
#include "dictionary/plotPipeline.h"
#include "settings/settings.h"

namespace chaffsift {

dictionary dict;
std::uint32_t messageCount[2] = {0, 0};

namespace {

bool validCategory(dictionaryWord::mailCategory cat) {
  return cat == dictionaryWord::Mail || cat == dictionaryWord::Junk;
}

void addCounts(std::uint32_t (&counts)[2], const dictionaryWord& w) {
  for (int cat : {dictionaryWord::Mail, dictionaryWord::Junk}) {
    counts[cat] = saturatingAdd(counts[cat], w.occurrences[cat]);
  }
}

// Asks for large memory pages on a big fresh region: filling it then costs a
// few page faults instead of one per 4 KiB, which is most of the time of
// reading a large dictionary. Only a hint; nothing changes if it is refused.
void preferLargePages(void* start, std::size_t length) {
  const std::uintptr_t page = 4096;
  const std::uintptr_t first =
      (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
  const std::uintptr_t last =
      (reinterpret_cast<std::uintptr_t>(start) + length) & ~(page - 1);
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

// FNV-1a, 64 bits: tokens are short, and this spreads them well enough.
std::uint64_t textHash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
  }
  return hash;
}

// A block for a large file image, on large pages where the system gives
// them: aligned to and filling whole 2 MiB pages. Released with free.
char* allocateLarge(std::size_t size) {
  constexpr std::size_t largePage = std::size_t{1} << 21;
  if (size < largePage / 32) {
    return static_cast<char*>(std::malloc(std::max<std::size_t>(size, 1)));
  }
  const std::size_t rounded = (size + largePage - 1) & ~(largePage - 1);
  void* block = std::aligned_alloc(largePage, rounded);
  if (block == nullptr) {
    block = std::malloc(size);
  } else {
    madvise(block, rounded, MADV_HUGEPAGE);
  }
  return static_cast<char*>(block);
}

// Hands out binary records from a stream buffer, read in large chunks: a
// dictionary is read for every classification, so a record should cost
// little more than its bytes. It reads ahead, so it is used to the end.
class chunkReader {
 public:
  explicit chunkReader(std::streambuf& from) : source(from), bytes(1 << 16) {}

  // True when no byte is left.
  bool exhausted() { return !have(1); }

  // The text of the next record; only after exhausted() said false. A
  // record cut short shows what text there is.
  std::string_view nextText() {
    const std::size_t length = static_cast<unsigned char>(bytes[begin]);
    have(1 + length);
    return std::string_view(bytes.data() + begin + 1,
                            std::min(length, end - begin - 1));
  }

  // Moves every byte not yet handed out, and the rest of the stream, into
  // a fresh large block, sized for expected more bytes first; size is set
  // to the bytes in it.
  template <typename block>
  void takeRest(block& out, std::size_t& size, std::size_t expected) {
    std::size_t capacity = (end - begin) + expected + 1;
    out.reset(allocateLarge(capacity));
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
              bytes.begin() + static_cast<std::ptrdiff_t>(end), out.get());
    size = end - begin;
    begin = end;
    while (!atEnd) {
      if (size == capacity) {
        capacity *= 2;
        block larger(allocateLarge(capacity));
        std::copy(out.get(), out.get() + size, larger.get());
        out.swap(larger);
      }
      const std::streamsize got = source.sgetn(
          out.get() + size, static_cast<std::streamsize>(capacity - size));
      if (got <= 0) {
        atEnd = true;
      } else {
        size += static_cast<std::size_t>(got);
      }
    }
  }

  // Reads the next record into w: ImportComplete when it was whole,
  // IncompleteRecordDropped when the data ended inside it (w unchanged).
  dictionary::binaryImport next(dictionaryWord& w) {
    if (!have(1)) {
      return dictionary::ImportComplete;
    }
    const std::size_t length = static_cast<unsigned char>(bytes[begin]);
    if (!have(1 + length + 16)) {
      begin = end;
      return dictionary::IncompleteRecordDropped;
    }
    const char* record = bytes.data() + begin;
    w.setFromBinary(
        record + 1, length,
        reinterpret_cast<const unsigned char*>(record) + 1 + length);
    begin += 1 + length + 16;
    return dictionary::ImportComplete;
  }

 private:
  // Whether n bytes are buffered, reading more as needed.
  bool have(std::size_t n) {
    if (end - begin >= n) {
      return true;
    }
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
              bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.begin());
    end -= begin;
    begin = 0;
    while (end < n && !atEnd) {
      const std::streamsize got = source.sgetn(
          bytes.data() + end, static_cast<std::streamsize>(bytes.size() - end));
      if (got <= 0) {
        atEnd = true;
      } else {
        end += static_cast<std::size_t>(got);
      }
    }
    return end - begin >= n;
  }

  std::streambuf& source;
  std::vector<char> bytes;
  std::size_t begin = 0, end = 0;
  bool atEnd = false;
};

}  // namespace

void dictionary::add(const dictionaryWord& w,
                     dictionaryWord::mailCategory cat) {
  assert(validCategory(cat) && "cat==Mail||cat==Junk");
  if (dictionaryWord* stored = findStored(w.text)) {
    stored->occurrences[cat] = saturatingAdd(stored->occurrences[cat], 1);
    return;
  }
  dictionaryWord counted = w;
  counted.occurrences[cat] = saturatingAdd(counted.occurrences[cat], 1);
  insertNew(counted);
}

void dictionary::include(const dictionaryWord& w) {
  unpack();
  // A word that follows every stored one (as the words of a sorted file
  // do) is appended without a lookup.
  if (inOrder == words.size() &&
      (words.empty() || words.back().text < w.text)) {
    insertNew(w);
    return;
  }
  if (dictionaryWord* stored = findStored(w.text)) {
    addCounts(stored->occurrences, w);
    return;
  }
  insertNew(w);
}

void dictionary::purge() {
  if (verbose) {
    std::cerr << "Pruning rare words from database: " << std::flush;
  }
  settle();
  std::erase_if(words,
                [](const dictionaryWord& w) { return w.junkProbability < 0; });
  inOrder = words.size();
  if (verbose) {
    std::cerr << size() << " words remaining.\n";
  }
}

void dictionary::resetCat(dictionaryWord::mailCategory cat) {
  if (verbose) {
    std::cerr << "Resetting counts for category "
              << dictionaryWord::categoryName(cat) << '\n';
  }
  unpack();
  for (dictionaryWord& w : words) {
    assert(validCategory(cat) && "cat==Mail||cat==Junk");
    w.occurrences[cat] = 0;
  }
}

void dictionary::computeJunkProbability(std::uint32_t nMailMessages,
                                        std::uint32_t nJunkMessages,
                                        double bias, std::uint32_t minimum) {
  settle();
  for (dictionaryWord& w : words) {
    w.computeJunkProbability(nMailMessages, nJunkMessages, bias, minimum);
  }
}

void dictionary::exportToBinaryFile(std::ostream& os) const {
  if (verbose) {
    std::cerr << "Exporting dictionary to binary file.\n";
  }
  pseudoCountsWord(messageCount[dictionaryWord::Mail],
                   messageCount[dictionaryWord::Junk])
      .exportToBinaryFile(os);
  for (const dictionaryWord& w : *this) {
    if (w.text.length() > dictionaryWord::maxBinaryTextLength) {
      std::cerr << "Word longer than 255 bytes left out of the binary "
                   "dictionary: "
                << w.text << '\n';
      continue;
    }
    w.exportToBinaryFile(os);
  }
}

dictionary::binaryImport dictionary::importFromBinaryFile(std::istream& is) {
  if (verbose) {
    std::cerr << "Importing dictionary from binary file.\n";
  }
  std::streambuf* source = is.rdbuf();
  if (source == nullptr || !is.good()) {
    return ImportComplete;
  }
  chunkReader reader(*source);
  if (reader.exhausted()) {
    is.setstate(std::ios::eofbit);
    return ImportComplete;
  }
  dictionaryWord w;
  if (reader.next(w) != ImportComplete ||
      w.text != dictionaryWord::pseudoCountsText) {
    return NotADictionary;
  }
  addCounts(messageCount, w);

  // Into an empty dictionary the rest of the data is read in one piece and
  // searched where it lies: a classification looks up a few hundred words.
  // Room for all of a seekable file at once.
  if (empty()) {
    std::size_t expected = 0;
    const std::streamoff here = source->pubseekoff(0, std::ios::cur);
    const std::streamoff last = source->pubseekoff(0, std::ios::end);
    if (here >= 0 && last >= here &&
        source->pubseekoff(here, std::ios::beg) == here) {
      expected = static_cast<std::size_t>(last - here);
    }
    clear();
    reader.takeRest(image, imageSize, expected);
    is.setstate(std::ios::eofbit);
    return indexImage();
  }

  unpack();
  binaryImport got;
  while (!reader.exhausted()) {
    got = reader.next(w);
    if (got != ImportComplete) {
      is.setstate(std::ios::eofbit);
      return got;
    }
    include(w);
  }
  is.setstate(std::ios::eofbit);
  return ImportComplete;
}

dictionary::binaryImport dictionary::indexImage() {
  // Offsets are 32-bit; a larger image is merged word by word.
  const bool addressable = imageSize < std::uint32_t{0xFFFFFFFF};
  const char* bytes = image.get();
  std::size_t at = 0;
  std::string_view previous;
  bool ascending = addressable;
  while (ascending && at < imageSize) {
    const std::size_t length = static_cast<unsigned char>(bytes[at]);
    if (imageSize - at < 1 + length + 16) {
      break;
    }
    const std::string_view text(bytes + at + 1, length);
    if (imageCount > 0 && !(previous < text)) {
      ascending = false;
      break;
    }
    if (imageCount % imageStride == 0) {
      imageBlocks.push_back(static_cast<std::uint32_t>(at));
    }
    imageCount++;
    previous = text;
    at += 1 + length + 16;
  }
  const bool whole = at == imageSize;
  if (ascending) {
    imageSize = at;
    if (imageCount == 0) {
      clear();
    }
    return whole ? ImportComplete : IncompleteRecordDropped;
  }

  // Out of order (a hand-made file): merged word by word, as any other read.
  std::unique_ptr<char[], releaseLargeBlock> taken = std::move(image);
  const std::size_t size = imageSize;
  clear();
  dictionaryWord w;
  for (at = 0; at < size;) {
    const std::size_t length = static_cast<unsigned char>(taken[at]);
    if (size - at < 1 + length + 16) {
      return IncompleteRecordDropped;
    }
    w.setFromBinary(
        taken.get() + at + 1, length,
        reinterpret_cast<const unsigned char*>(taken.get()) + at + 1 + length);
    include(w);
    at += 1 + length + 16;
  }
  return ImportComplete;
}

void dictionary::exportCSV(std::ostream& os) const {
  if (verbose) {
    std::cerr << "Exporting dictionary to CSV file.\n";
  }
  std::vector<const dictionaryWord*> order;
  order.reserve(size());
  for (const dictionaryWord& w : *this) {
    order.push_back(&w);
  }
  std::sort(order.begin(), order.end(), byProbability);
  os << "; Probability,Mail,Junk,Word\n";
  pseudoCountsWord(messageCount[dictionaryWord::Mail],
                   messageCount[dictionaryWord::Junk])
      .exportCSV(os);
  for (const dictionaryWord* w : order) {
    w->exportCSV(os);
  }
}

dictionary::csvImport dictionary::importCSV(std::istream& is) {
  if (verbose) {
    std::cerr << "Importing dictionary from CSV file.\n";
  }
  dictionaryWord w;
  bool first = true;
  bool wellFormed = false;
  while (w.importCSV(is, wellFormed)) {
    // Only the first record decides: later ill-formed lines are skipped,
    // as a hand-edited file may have some.
    if (first && (!wellFormed || w.text.find('\0') != std::string::npos)) {
      return NotACSVDictionary;
    }
    first = false;
    if (w.junkProbability == -1 && w.text == dictionaryWord::pseudoCountsText) {
      addCounts(messageCount, w);
    } else if (w.junkProbability >= -1) {
      include(w);
    } else if (verbose) {
      std::cerr << "Ill-formed record in CSV import: \"" << w.text << "\"\n";
    }
  }
  return CSVImportComplete;
}

void dictionary::printStatistics(std::ostream& os) const {
  if (verbose) {
    std::cerr << "Computing dictionary statistics.\n";
  }
  os << "Dictionary statistics:\n";
  dataTable<double> probabilities;
  for (const dictionaryWord& w : *this) {
    if (w.junkProbability >= 0) {
      probabilities.push_back(w.junkProbability);
    }
  }
  if (probabilities.empty()) {
    os << "No word has a known probability.\n";
    return;
  }
  os << "Mean = " << probabilities.mean() << '\n';
  os << "Geometric mean = " << probabilities.geometricMean() << '\n';
  os << "Harmonic mean = " << probabilities.harmonicMean() << '\n';
  os << "RMS = " << probabilities.RMS() << '\n';
  os << "Median = " << probabilities.median() << '\n';
  os << "Mode = " << probabilities.mode() << '\n';
  os << "Percentile(0.5) = " << probabilities.percentile(0.5) << '\n';
  os << "Quartile(1) = " << probabilities.percentile(0.25) << '\n';
  os << "Quartile(3) = " << probabilities.percentile(0.75) << '\n';
  os << "Variance = " << probabilities.variance() << '\n';
  os << "Standard deviation = " << std::sqrt(probabilities.variance()) << '\n';
  os << "CentralMoment(3) = " << probabilities.centralMoment(3) << '\n';
  os << "Skewness = " << probabilities.skewness() << '\n';
  os << "Kurtosis = " << probabilities.kurtosis() << '\n';
}

std::vector<unsigned> dictionary::probabilityHistogram(unsigned nBins) const {
  std::vector<unsigned> bins(nBins, 0);
  if (nBins == 0) {
    return bins;
  }
  for (const dictionaryWord& w : *this) {
    if (!(w.junkProbability >= 0)) {
      continue;
    }
    // Recomputed probabilities stay below 1; one read from a file and not
    // yet recomputed may not, and goes into the last bin.
    const double scaled = w.junkProbability * nBins;
    const unsigned bin =
        scaled >= nBins ? nBins - 1 : static_cast<unsigned>(scaled);
    bins[bin]++;
  }
  return bins;
}

bool dictionary::plotProbabilityHistogram(const std::string& base,
                                          unsigned nBins) const {
  if (verbose) {
    std::cerr << "Plotting probability histogram to " << base << ".png\n";
  }
  std::ofstream script(base + ".gp");
  std::ofstream data(base + ".dat");
  const std::vector<unsigned> bins = probabilityHistogram(nBins);
  for (unsigned i = 0; i < nBins; i++) {
    data << static_cast<double>(i) / nBins << ' ' << bins[i] << '\n';
  }
  script << "set term pbm small color\n"
            "set ylabel \"Number of Words\"\n"
            "set xlabel \"Probability\"\n"
            "plot "
         << gnuplotString(gnuplotFileName(base + ".dat"))
         << " using 1:2 title \"\" with boxes\n";
  std::cout << "gnuplot " << base << ".gp | pnmtopng >" << base << ".png\n";
  script.close();
  data.close();
  std::cout.flush();
  return runPlotPipeline(base);
}

const dictionaryWord* dictionary::find(const std::string& text) const {
  if (imageCount > 0) {
    const std::size_t offset = imageLocate(text);
    if (offset == npos) {
      return nullptr;
    }
    const auto [at, isNew] =
        imageWords.try_emplace(static_cast<std::uint32_t>(offset));
    if (isNew) {
      const std::size_t length = static_cast<unsigned char>(image[offset]);
      at->second.setFromBinary(image.get() + offset + 1, length,
                               reinterpret_cast<const unsigned char*>(
                                   image.get() + offset + 1 + length));
    }
    return &at->second;
  }
  const std::size_t position = locate(text);
  return position == npos ? nullptr : &words[position];
}

std::size_t dictionary::size() const {
  return imageCount > 0 ? imageCount : words.size();
}

void dictionary::clear() {
  words.clear();
  inOrder = 0;
  slots.clear();
  image.reset();
  imageSize = 0;
  imageCount = 0;
  imageLookups = 0;
  imageBlocks.clear();
  imageWords.clear();
}

dictionary::const_iterator dictionary::begin() const {
  settle();
  return words.cbegin();
}

dictionary::const_iterator dictionary::end() const {
  settle();
  return words.cend();
}

dictionaryWord* dictionary::findStored(const std::string& text) {
  unpack();
  if (slots.empty() && inOrder != words.size()) {
    buildIndex();
  }
  const std::size_t position = locate(text);
  return position == npos ? nullptr : &words[position];
}

std::size_t dictionary::locate(std::string_view text) const {
  if (slots.empty()) {
    assert(inOrder == words.size());
    const auto at = std::lower_bound(
        words.begin(), words.end(), text,
        [](const dictionaryWord& w, std::string_view t) { return w.text < t; });
    return at != words.end() && at->text == text
               ? static_cast<std::size_t>(at - words.begin())
               : npos;
  }
  const std::uint64_t hash = textHash(text);
  const std::uint64_t tag = hash >> 32;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;;
       i = (i + 1) & mask) {
    const std::uint64_t slot = slots[i];
    if (slot == 0) {
      return npos;
    }
    const std::size_t position =
        static_cast<std::size_t>(slot & 0xFFFFFFFF) - 1;
    if ((slot >> 32) == tag && words[position].text == text) {
      return position;
    }
  }
}

void dictionary::insertNew(const dictionaryWord& w) {
  unpack();
  const bool ascends =
      inOrder == words.size() && (words.empty() || words.back().text < w.text);
  // Without an index only an ascending word can come without breaking the
  // binary search; any other needs the index.
  const bool indexed = !slots.empty() || !ascends;
  // While the vector moves to a larger block, old and new block are both
  // resident; the index makes way and is built again after.
  if (words.size() == words.capacity()) {
    std::vector<std::uint64_t>().swap(slots);
  }
  words.push_back(w);
  if (ascends) {
    inOrder++;
  }
  if (indexed) {
    if (slots.empty()) {
      buildIndex();
    } else {
      indexWord(words.size() - 1, textHash(w.text));
    }
  }
}

void dictionary::buildIndex() const {
  std::size_t capacity = 1024;
  while (capacity < 2 * words.size() + 2) {
    capacity *= 2;
  }
  slots.assign(capacity, 0);
  for (std::size_t i = 0; i < words.size(); i++) {
    placeInIndex(i, textHash(words[i].text));
  }
}

void dictionary::indexWord(std::size_t position, std::uint64_t hash) const {
  // Kept at most half full, so that probes stay short.
  if (2 * words.size() + 2 > slots.size()) {
    buildIndex();
    return;
  }
  placeInIndex(position, hash);
}

void dictionary::placeInIndex(std::size_t position, std::uint64_t hash) const {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  while (slots[i] != 0) {
    i = (i + 1) & mask;
  }
  slots[i] = ((hash >> 32) << 32) | static_cast<std::uint64_t>(position + 1);
}

void dictionary::unpack() const {
  if (imageCount == 0) {
    return;
  }
  words.reserve(imageCount);
  preferLargePages(words.data(), words.capacity() * sizeof(dictionaryWord));
  const char* bytes = image.get();
  for (std::size_t at = 0; at < imageSize;) {
    const std::size_t length = static_cast<unsigned char>(bytes[at]);
    words.emplace_back();
    words.back().setFromBinary(
        bytes + at + 1, length,
        reinterpret_cast<const unsigned char*>(bytes) + at + 1 + length);
    at += 1 + length + 16;
  }
  inOrder = words.size();
  image.reset();
  imageSize = 0;
  imageCount = 0;
  imageLookups = 0;
  std::vector<std::uint32_t>().swap(imageBlocks);
  std::vector<std::uint64_t>().swap(slots);
  imageWords.clear();
}

void dictionary::settle() const {
  unpack();
  if (inOrder == words.size()) {
    return;
  }
  // Positions change; the index goes before the merge needs its memory.
  std::vector<std::uint64_t>().swap(slots);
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
}

std::string_view dictionary::imageText(std::size_t offset) const {
  return std::string_view(image.get() + offset + 1,
                          static_cast<unsigned char>(image[offset]));
}

void dictionary::buildImageIndex() const {
  // Three quarters full at most: the image is kept for lookups alone, and
  // the index should not cost more memory than the words would.
  std::size_t capacity = 1024;
  while (3 * capacity < 4 * imageCount) {
    capacity *= 2;
  }
  slots.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t at = 0; at < imageSize;) {
    const std::string_view text = imageText(at);
    const std::uint64_t hash = textHash(text);
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots[i] != 0) {
      i = (i + 1) & mask;
    }
    slots[i] = ((hash >> 32) << 32) | static_cast<std::uint64_t>(at + 1);
    at += 1 + text.size() + 16;
  }
}

std::size_t dictionary::imageLocate(std::string_view text) const {
  // Many lookups (a run that tests many messages) pay for an index.
  if (slots.empty() && ++imageLookups > imageCount / 8) {
    buildImageIndex();
  }
  if (!slots.empty()) {
    const std::uint64_t hash = textHash(text);
    const std::uint64_t tag = hash >> 32;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;;
         i = (i + 1) & mask) {
      const std::uint64_t slot = slots[i];
      if (slot == 0) {
        return npos;
      }
      const std::size_t at = static_cast<std::size_t>(slot & 0xFFFFFFFF) - 1;
      if ((slot >> 32) == tag && imageText(at) == text) {
        return at;
      }
    }
  }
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
    at += 1 + here.size() + 16;
  }
  return npos;
}

void dictionary::releaseLargeBlock::operator()(char* block) const {
  std::free(block);
}

}  // namespace chaffsift
