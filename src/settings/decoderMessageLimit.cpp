#include "settings/decoderMessageLimit.h"

#include <iostream>

namespace chaffsift {

namespace {

unsigned messagesInPart = 0;
unsigned long suppressedInPart = 0;

}  // namespace

bool admitDecoderMessage(bool shown) {
  if (messagesInPart < decoderMessagesShown) {
    messagesInPart++;
    return true;
  }
  if (shown) {
    suppressedInPart++;
  }
  return false;
}

void endDecoderMessagePart() {
  if (suppressedInPart > 0) {
    std::cerr << suppressedInPart
              << " more decoder messages suppressed in this part.\n";
  }
  messagesInPart = 0;
  suppressedInPart = 0;
}

}  // namespace chaffsift
