#include "dictionary/dictionary.h"

#include <cassert>
#include <iostream>

#include "dictionary/binaryDictionaryFile.h"
#include "dictionary/csvDictionaryFile.h"
#include "dictionary/dictionaryStatistics.h"
#include "dictionary/probabilityPlot.h"
#include "settings/settings.h"

namespace chaffsift {

dictionary dict;

namespace {

bool validCategory(dictionaryWord::mailCategory cat) {
  return cat == dictionaryWord::Mail || cat == dictionaryWord::Junk;
}

}  // namespace

void dictionary::add(const dictionaryWord& w, dictionaryWord::mailCategory cat,
                     std::uint32_t times) {
  assert(validCategory(cat) && "cat==Mail||cat==Junk");
  if (dictionaryWord* stored = store.findToChange(w.text)) {
    stored->occurrences[cat] = saturatingAdd(stored->occurrences[cat], times);
    return;
  }
  dictionaryWord counted = w;
  counted.occurrences[cat] = saturatingAdd(counted.occurrences[cat], times);
  store.insert(counted);
}

bool dictionary::subtract(const dictionaryWord& w,
                          dictionaryWord::mailCategory cat,
                          std::uint32_t times) {
  assert(validCategory(cat) && "cat==Mail||cat==Junk");
  dictionaryWord* stored = store.findToChange(w.text);
  if (stored == nullptr || stored->occurrences[cat] == 0) {
    return false;
  }
  std::uint32_t& n = stored->occurrences[cat];
  n = n > times ? n - times : 0;
  return stored->occurrences[dictionaryWord::Mail] == 0 &&
         stored->occurrences[dictionaryWord::Junk] == 0;
}

void dictionary::eraseUncounted(std::vector<std::string> texts) {
  if (texts.empty()) {
    return;
  }
  std::sort(texts.begin(), texts.end());
  store.eraseIf([&texts](const dictionaryWord& w) {
    return w.occurrences[dictionaryWord::Mail] == 0 &&
           w.occurrences[dictionaryWord::Junk] == 0 &&
           std::binary_search(texts.begin(), texts.end(), w.text);
  });
}

void dictionary::include(const dictionaryWord& w) {
  // A word that follows every stored one (as the words of a sorted file
  // do) is appended without a lookup.
  if (store.followsAll(w.text)) {
    store.insert(w);
    return;
  }
  if (dictionaryWord* stored = store.findToChange(w.text)) {
    addCounts(stored->occurrences, w);
    return;
  }
  store.insert(w);
}

void dictionary::purge() {
  if (verbose) {
    std::cerr << "Pruning rare words from database: " << std::flush;
  }
  store.eraseIf([](const dictionaryWord& w) { return w.junkProbability < 0; });
  if (verbose) {
    std::cerr << size() << " words remaining.\n";
  }
}

void dictionary::resetCat(dictionaryWord::mailCategory cat) {
  if (verbose) {
    std::cerr << "Resetting counts for category "
              << dictionaryWord::categoryName(cat) << '\n';
  }
  for (dictionaryWord& w : store.settled()) {
    assert(validCategory(cat) && "cat==Mail||cat==Junk");
    w.occurrences[cat] = 0;
  }
}

void dictionary::computeJunkProbability(std::uint32_t nMailMessages,
                                        std::uint32_t nJunkMessages,
                                        double bias, std::uint32_t minimum) {
  for (dictionaryWord& w : store.settled()) {
    w.computeJunkProbability(nMailMessages, nJunkMessages, bias, minimum);
  }
}

void dictionary::computeJunkProbability(const std::string& text,
                                        std::uint32_t nMailMessages,
                                        std::uint32_t nJunkMessages,
                                        double bias, std::uint32_t minimum) {
  dictionaryWord* w = store.findToChange(text);
  if (w != nullptr) {
    w->computeJunkProbability(nMailMessages, nJunkMessages, bias, minimum);
  }
}

void dictionary::exportToBinaryFile(std::ostream& os) const {
  binaryDictionaryFile::write(*this, os);
}

dictionary::binaryImport dictionary::importFromBinaryFile(std::istream& is) {
  return binaryDictionaryFile::read(*this, is);
}

bool dictionary::importIndexedBinaryFile(const std::string& name) {
  return binaryDictionaryFile::readIndexed(*this, name);
}

void dictionary::exportCSV(std::ostream& os) const {
  csvDictionaryFile::write(*this, os);
}

dictionary::csvImport dictionary::importCSV(std::istream& is) {
  return csvDictionaryFile::read(*this, is);
}

void dictionary::printStatistics(std::ostream& os) const {
  dictionaryStatistics::print(*this, os);
}

bool dictionary::plotProbabilityHistogram(const std::string& base,
                                          unsigned nBins) const {
  return probabilityPlot::plot(*this, base, nBins);
}

std::vector<unsigned> dictionary::probabilityHistogram(unsigned nBins) const {
  return dictionaryStatistics::histogram(*this, nBins);
}

const dictionaryWord* dictionary::find(const std::string& text) const {
  return store.find(text);
}

}  // namespace chaffsift
