// One message as the token parser cuts it, gathered as it is read: each
// distinct token once, in the order first met, with how often it stood,
// and, when asked for, the identity that knows the message again in any
// folder. Training,
// scoring and cross-validation all take it; its size grows with the
// distinct tokens, not with the message, and storage is kept from message
// to message.
#ifndef CHAFFSIFT_CLASSIFIER_TOKENIZEDMESSAGE_H
#define CHAFFSIFT_CLASSIFIER_TOKENIZEDMESSAGE_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/dictionaryWord.h"
#include "dictionary/textIndex.h"

namespace chaffsift {

class tokenParser;

class tokenizedMessage {
 public:
  // The identity costs a second hash of every token: only a reader that
  // needs it asks for it.
  explicit tokenizedMessage(bool identityWanted = false)
      : withIdentity(identityWanted) {
    clear();
  }

  // Distinct tokens.
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // The i-th distinct token as the parser delivered it first.
  const dictionaryWord& word(std::size_t i) const { return words[i]; }
  const std::string& token(std::size_t i) const { return words[i].text; }
  // How often it stood in the message.
  std::uint32_t occurrences(std::size_t i) const { return times[i]; }
  // 64-bit FNV-1a over all the tokens in order, each followed by a zero
  // byte; only for a message made with its identity.
  std::uint64_t identity() const {
    assert(withIdentity);
    return id;
  }

  // Empties the message; the storage stays for the next one.
  void clear();
  // The place the next token is read into; add() takes it into the
  // message.
  dictionaryWord& slot() {
    if (count == words.size()) {
      grow();
    }
    return words[count];
  }
  void add();
  // Rebuilds a message from its distinct tokens as a journal keeps them:
  // the token in slot() stood times times. A token already added is
  // counted once only.
  void addRestored(std::uint32_t times);
  // The identity a rebuilt message was recorded with.
  void restoreIdentity(std::uint64_t identity) { id = identity; }
  // Adds every token the parser still delivers.
  void readAll(tokenParser& parser);
  // A copy to keep and read, as small as the message: nothing can be
  // added to it.
  tokenizedMessage kept() const;

 private:
  void grow();

  bool withIdentity;
  std::vector<dictionaryWord> words;
  std::vector<std::uint32_t> times;
  std::size_t count = 0;
  textIndex seen;
  // The slots of seen in use, so that clear() empties just those.
  std::vector<std::size_t> usedSlots;
  std::uint64_t id = 0;
};

}  // namespace chaffsift

#endif
