#include "dictionary/dictionary.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string_view>
#include <utility>

#include "cli/settings.h"
#include "dictionary/dataTable.h"
#include "dictionary/plotPipeline.h"

namespace chaffsift {

dictionary dict;
std::uint32_t messageCount[2] = {0, 0};

namespace {

// New words wait in the map until it holds this many plus a quarter of the
// sorted words, so each merge is paid for by as many adds as it moves.
constexpr std::size_t mergeMinimum = 1024;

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

  // Reads the next record into w: importComplete when it was whole,
  // incompleteRecordDropped when the data ended inside it (w unchanged).
  dictionary::binaryImport next(dictionaryWord& w) {
    if (!have(1)) {
      return dictionary::importComplete;
    }
    const std::size_t length = static_cast<unsigned char>(bytes[begin]);
    if (!have(1 + length + 16)) {
      begin = end;
      return dictionary::incompleteRecordDropped;
    }
    const char* record = bytes.data() + begin;
    w.setFromBinary(
        record + 1, length,
        reinterpret_cast<const unsigned char*>(record) + 1 + length);
    begin += 1 + length + 16;
    return dictionary::importComplete;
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

dictionary::const_iterator& dictionary::const_iterator::operator++() {
  if (fromSorted()) {
    ++sorted;
  } else {
    ++added;
  }
  return *this;
}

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
  // A sorted file read into an empty dictionary comes here in order: append
  // without a lookup.
  if (added.empty() && (sorted.empty() || sorted.back().text < w.text)) {
    sorted.push_back(w);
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
  std::erase_if(sorted,
                [](const dictionaryWord& w) { return w.junkProbability < 0; });
  if (verbose) {
    std::cerr << size() << " words remaining.\n";
  }
}

void dictionary::resetCat(dictionaryWord::mailCategory cat) {
  if (verbose) {
    std::cerr << "Resetting counts for category "
              << dictionaryWord::categoryName(cat) << '\n';
  }
  for (dictionaryWord& w : sorted) {
    assert(validCategory(cat) && "cat==Mail||cat==Junk");
    w.occurrences[cat] = 0;
  }
  for (auto& entry : added) {
    assert(validCategory(cat) && "cat==Mail||cat==Junk");
    entry.second.occurrences[cat] = 0;
  }
}

void dictionary::computeJunkProbability(std::uint32_t nMailMessages,
                                        std::uint32_t nJunkMessages,
                                        double bias, std::uint32_t minimum) {
  settle();
  for (dictionaryWord& w : sorted) {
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
    return importComplete;
  }
  chunkReader reader(*source);
  if (reader.exhausted()) {
    is.setstate(std::ios::eofbit);
    return importComplete;
  }
  dictionaryWord w;
  if (reader.next(w) != importComplete ||
      w.text != dictionaryWord::pseudoCountsText) {
    return notADictionary;
  }
  addCounts(messageCount, w);

  // Room for the most records the rest of a seekable file can hold. Only
  // pages that words fill become resident, and the vector never regrows.
  if (empty()) {
    const std::streamoff here = source->pubseekoff(0, std::ios::cur);
    const std::streamoff last = source->pubseekoff(0, std::ios::end);
    if (here >= 0 && last >= here &&
        source->pubseekoff(here, std::ios::beg) == here) {
      sorted.reserve(static_cast<std::size_t>((last - here) / 17));
      preferLargePages(sorted.data(),
                       sorted.capacity() * sizeof(dictionaryWord));
    }
  }

  binaryImport got;
  while (!reader.exhausted()) {
    // A sorted file read into an empty dictionary is appended in place.
    const bool inOrder =
        added.empty() &&
        (sorted.empty() || sorted.back().text < reader.nextText());
    if (inOrder && sorted.size() < sorted.capacity()) {
      sorted.emplace_back();
      got = reader.next(sorted.back());
      if (got != importComplete) {
        sorted.pop_back();
      }
    } else {
      got = reader.next(w);
      if (got == importComplete) {
        include(w);
      }
    }
    if (got != importComplete) {
      is.setstate(std::ios::eofbit);
      return got;
    }
  }
  is.setstate(std::ios::eofbit);
  return importComplete;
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

void dictionary::importCSV(std::istream& is) {
  if (verbose) {
    std::cerr << "Importing dictionary from CSV file.\n";
  }
  dictionaryWord w;
  while (w.importCSV(is)) {
    if (w.junkProbability == -1 && w.text == dictionaryWord::pseudoCountsText) {
      addCounts(messageCount, w);
    } else if (w.junkProbability >= -1) {
      include(w);
    } else if (verbose) {
      std::cerr << "Ill-formed record in CSV import: \"" << w.text << "\"\n";
    }
  }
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

void dictionary::plotProbabilityHistogram(const std::string& base,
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
         << gnuplotString(base + ".dat")
         << " using 1:2 title \"\" with boxes\n";
  std::cout << "gnuplot " << base << ".gp | pnmtopng >" << base << ".png\n";
  script.close();
  data.close();
  std::cout.flush();
  runPlotPipeline(base);
}

const dictionaryWord* dictionary::find(const std::string& text) const {
  const auto at = std::lower_bound(
      sorted.begin(), sorted.end(), text,
      [](const dictionaryWord& w, const std::string& t) { return w.text < t; });
  if (at != sorted.end() && at->text == text) {
    return &*at;
  }
  const auto it = added.find(text);
  return it == added.end() ? nullptr : &it->second;
}

void dictionary::clear() {
  sorted.clear();
  added.clear();
}

dictionaryWord* dictionary::findStored(const std::string& text) {
  return const_cast<dictionaryWord*>(std::as_const(*this).find(text));
}

void dictionary::insertNew(const dictionaryWord& w) {
  if (added.empty() && (sorted.empty() || sorted.back().text < w.text)) {
    sorted.push_back(w);
    return;
  }
  added.emplace(w.text, w);
  if (added.size() >= mergeMinimum + sorted.size() / 4) {
    settle();
  }
}

void dictionary::settle() {
  if (added.empty()) {
    return;
  }
  sortedWords merged;
  merged.reserve(sorted.size() + added.size());
  auto next = sorted.begin();
  for (auto& entry : added) {
    while (next != sorted.end() && next->text < entry.first) {
      merged.push_back(std::move(*next++));
    }
    merged.push_back(std::move(entry.second));
  }
  std::move(next, sorted.end(), std::back_inserter(merged));
  sorted.swap(merged);
  added.clear();
}

}  // namespace chaffsift
