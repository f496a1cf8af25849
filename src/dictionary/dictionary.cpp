#include "dictionary/dictionary.h"

#include <cassert>
#include <iostream>

#include "cli/settings.h"

namespace chaffsift {

dictionary dict;
std::uint32_t messageCount[2] = {0, 0};

void dictionary::add(const dictionaryWord& w,
                     dictionaryWord::mailCategory cat) {
  assert(cat == dictionaryWord::Mail || cat == dictionaryWord::Junk);
  auto [it, inserted] = words.try_emplace(w.text, w);
  it->second.occurrences[cat] = saturatingAdd(it->second.occurrences[cat], 1);
}

void dictionary::include(const dictionaryWord& w) {
  auto [it, inserted] = words.try_emplace(w.text, w);
  if (!inserted) {
    for (int cat : {dictionaryWord::Mail, dictionaryWord::Junk}) {
      it->second.occurrences[cat] =
          saturatingAdd(it->second.occurrences[cat], w.occurrences[cat]);
    }
  }
}

void dictionary::purge() {
  if (verbose) {
    std::cerr << "Pruning rare words from database: " << std::flush;
  }
  std::erase_if(words, [](const auto& entry) {
    return entry.second.junkProbability < 0;
  });
  if (verbose) {
    std::cerr << words.size() << " words remaining.\n";
  }
}

void dictionary::resetCat(dictionaryWord::mailCategory cat) {
  if (verbose) {
    std::cerr << "Resetting counts for category "
              << dictionaryWord::categoryName(cat) << '\n';
  }
  for (auto& entry : words) {
    assert(cat == dictionaryWord::Mail || cat == dictionaryWord::Junk);
    entry.second.occurrences[cat] = 0;
  }
}

void dictionary::computeJunkProbability(std::uint32_t nMailMessages,
                                        std::uint32_t nJunkMessages,
                                        double bias, std::uint32_t minimum) {
  for (auto& entry : words) {
    entry.second.computeJunkProbability(nMailMessages, nJunkMessages, bias,
                                        minimum);
  }
}

const dictionaryWord* dictionary::find(const std::string& text) const {
  const auto it = words.find(text);
  return it == words.end() ? nullptr : &it->second;
}

}  // namespace chaffsift
