// The summary beside a learned model's journal (NAME.journal-summary, as a
// dictionary's): where learning the journal again leaves the model, kept
// by the first classification that learned it. Every later classification
// scores with it over the model's table instead of learning the journal
// again (each of its messages revisits sixteen kept messages), until the
// journal grows or the model is written whole.
//
// It is only a shortcut: one whose store, covered journal bytes or own
// checksums do not match, or that covers less than the whole journal, is
// left unread, and the journal learned again as without it.
//
// Layout, numbers most significant byte first: "CSJMODL1", the store's
// binding (32), where the covered records end (8), CRC-32C of the
// journal's bytes up to there (4), the bias (8, double bits), mail and
// junk messages learned (8 each) and counted (8 each), each kind's next
// revisit (4 each), the slots (4), CRC-32C of all this (4); then the slots
// as learnedModel::standing keeps them (16 each); last, their CRC-32C (4).
#ifndef CHAFFSIFT_CLASSIFIER_MODELSUMMARY_H
#define CHAFFSIFT_CLASSIFIER_MODELSUMMARY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "classifier/learnedModel.h"
#include "platform/fileBinding.h"

namespace chaffsift {

class modelSummary {
 public:
  static constexpr std::size_t headerSize =
      8 + fileBinding::encodedSize + 8 + 4 + 8 + 16 + 16 + 8 + 4 + 4;

  // The summary of a model that learned, after the store's file, the
  // journal records in covered (the journal's bytes up to where they end).
  static std::string of(const learnedModel::standing& s,
                        const fileBinding& store, std::string_view covered);

  // Takes the summary's bytes, which must stay valid while it is used,
  // when they are whole, made for this store, cover the start of these
  // journal bytes exactly, and hold only finite weights of sorted slots;
  // false, and nothing taken, otherwise.
  bool attach(std::string_view bytes, const fileBinding& store,
              std::string_view journal);

  // Where in the journal the records it does not cover begin.
  std::size_t coveredEnd() const { return end; }
  const learnedModel::standing& standing() const { return state; }

 private:
  std::size_t end = 0;
  learnedModel::standing state;
};

}  // namespace chaffsift

#endif
