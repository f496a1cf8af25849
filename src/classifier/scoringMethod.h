// A way of rating messages from what training has shown it. The run keeps
// one of each kind (the dictionary of token counts, the learned model) and
// scores with the one chosen; cross-validation trains fresh ones. Only
// scoringMethods, which builds them, knows the kinds.
#ifndef CHAFFSIFT_CLASSIFIER_SCORINGMETHOD_H
#define CHAFFSIFT_CLASSIFIER_SCORINGMETHOD_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "classifier/tokenizedMessage.h"
#include "dictionary/dictionaryWord.h"

namespace chaffsift {

class scoringMethod {
 public:
  virtual ~scoringMethod() = default;
  // The name --engine takes and --evaluate prints.
  virtual const char* name() const = 0;

  // Whether learning and forgetting need the messages' identities.
  virtual bool needsIdentity() const { return false; }
  // Called before a training or an undoing changes what was learned; a
  // method whose state cannot change ends the run here.
  virtual void beginChange() {}
  // Takes the message in under its category.
  virtual void learn(const tokenizedMessage& message,
                     dictionaryWord::mailCategory category) = 0;
  // Takes back a message learned under this category before.
  virtual void forget(const tokenizedMessage& message,
                      dictionaryWord::mailCategory category) = 0;
  // Counts messages learned or forgotten (those without tokens too, as a
  // folder has them); completes the forgetting of the messages before.
  virtual void countMessages(dictionaryWord::mailCategory category,
                             unsigned messages, bool forgotten) = 0;
  // Forgets everything learned under the category.
  virtual void forgetLabel(dictionaryWord::mailCategory category) = 0;
  // Brings the ratings up to what was learned; needed before scoring.
  virtual void settle() = 0;
  // What rating one message (--classify, --test) needs first; by default
  // settle().
  virtual void settleForOneMessage() { settle(); }
  // What rating this message needs after a change to what was learned: the
  // rating then equals the one settle() would give; by default settle().
  virtual void settleFor(const tokenizedMessage&) { settle(); }

  virtual double junkProbability(const tokenizedMessage& message) const = 0;
  // The same, writing the lines of --verbose to log when given, and, when
  // given, filling wordLines with the header lines that name the
  // significant words, most significant first (none for a method that has
  // no such words).
  virtual double explain(const tokenizedMessage& message, std::ostream* log,
                         std::vector<std::string>* wordLines) const = 0;

  // A method of the same kind and settings that has learned nothing and
  // keeps what it learns to itself.
  virtual std::unique_ptr<scoringMethod> fresh() const = 0;
};

}  // namespace chaffsift

#endif
