#include "classifier/training.h"

#include <iostream>

#include "classifier/folderMessages.h"
#include "classifier/progressLine.h"
#include "classifier/tokenizedMessage.h"
#include "dictionary/dictionary.h"
#include "platform/fnv1a.h"
#include "settings/escapeControls.h"
#include "settings/settings.h"

namespace chaffsift {

namespace {

void leftAlone(const std::string& fileName,
               dictionaryWord::mailCategory category, unsigned messageNumber) {
  std::cerr << "Not learned as " << dictionaryWord::categoryName(category)
            << ", left alone: message " << messageNumber << " of "
            << escapeControls(fileName) << '\n';
}

void countFolder(const std::string& fileName,
                 dictionaryWord::mailCategory category, bool removing,
                 scoringMethod& method, const dictionary& words,
                 const trainingNotes& notes) {
  if (notes.changeMethod) {
    method.beginChange();
  }
  if (verbose) {
    std::cerr << (removing ? "Removing folder " : "Adding folder ")
              << escapeControls(fileName) << " as "
              << dictionaryWord::categoryName(category) << ":\n";
  }
  trainingRecord* const record = notes.record;
  // Undoing takes back only what the record knows was learned.
  const bool checked =
      removing && record != nullptr && record->complete(category);
  // Training writes no diagnostics file: what the parser collects for one
  // goes when the parser goes.
  folderMessages messages(fileName, category);
  const mailFolder& folder = messages.source();
  tokenizedMessage message(method.needsIdentity() || record != nullptr ||
                           notes.journal != nullptr);
  unsigned long tokens = 0;
  progressLine progress(fileName);
  unsigned messagesShown = 0;
  unsigned delivered = 0;
  unsigned changed = 0;
  const std::size_t firstStep =
      notes.journal != nullptr ? notes.journal->size() : 0;
  while (messages.next(message)) {
    delivered++;
    bool take = true;
    if (checked && record->forgotten(message.identity(), category) == 0) {
      leftAlone(fileName, category, messages.messageNumber());
      take = false;
    } else if (record != nullptr && !removing) {
      record->learned(message.identity(), category);
    } else if (record != nullptr) {
      record->forgotten(message.identity(), category);
    }
    if (take) {
      changed++;
      if (notes.changeMethod && removing) {
        method.forget(message, category);
      } else if (notes.changeMethod) {
        method.learn(message, category);
      }
      if (notes.journal != nullptr) {
        notes.journal->push_back({removing, category, message.kept(), 1});
      }
      for (std::size_t i = 0; i < message.size(); i++) {
        tokens += message.occurrences(i);
      }
    }
    if (folder.messagesStarted() != messagesShown && progress.due()) {
      messagesShown = folder.messagesStarted();
      progress.update(messagesShown, folder.bytesRead());
    }
  }
  progress.finish();
  // Messages without tokens count as well; the record knows them all by
  // the identity of no tokens.
  const unsigned started = folder.messagesStarted();
  unsigned empty = started > delivered ? started - delivered : 0;
  if (checked) {
    const unsigned known = record->forgotten(fnv1a64Start, category, empty);
    if (known < empty) {
      std::cerr << "Not learned as " << dictionaryWord::categoryName(category)
                << ", left alone: " << empty - known
                << " messages without words of " << escapeControls(fileName)
                << '\n';
    }
    empty = known;
  } else if (record != nullptr && !removing) {
    record->learned(fnv1a64Start, category, empty);
  } else if (record != nullptr) {
    record->forgotten(fnv1a64Start, category, empty);
  }
  // Unchecked, every message the folder started counts, as it always has.
  changed = checked ? changed + empty : started;
  if (notes.journal != nullptr) {
    // The steps count as many messages as the method is told of.
    std::vector<journalEntry>& steps = *notes.journal;
    std::size_t counted = steps.size() - firstStep;
    if (changed > counted) {
      steps.push_back({removing, category, tokenizedMessage(true),
                       static_cast<std::uint32_t>(changed - counted)});
    }
    for (std::size_t i = steps.size(); counted > changed; counted--) {
      steps[--i].counted = 0;
    }
  }
  if (notes.changeMethod) {
    method.countMessages(category, changed, removing);
  }
  if (verbose) {
    std::cerr << (removing ? "  Removed " : "  Added ") << changed
              << " messages, " << tokens << " tokens in "
              << folder.linesHandedOut() << " lines.\n";
    std::cerr << "  Dictionary contains " << words.size()
              << " unique tokens.\n";
  }
}

}  // namespace

void addFolder(const std::string& fileName,
               dictionaryWord::mailCategory category, scoringMethod& method,
               const dictionary& words, const trainingNotes& notes) {
  countFolder(fileName, category, false, method, words, notes);
}

void removeFolder(const std::string& fileName,
                  dictionaryWord::mailCategory category, scoringMethod& method,
                  const dictionary& words, const trainingNotes& notes) {
  countFolder(fileName, category, true, method, words, notes);
}

}  // namespace chaffsift
