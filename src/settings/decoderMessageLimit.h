// Bounds the error messages that decoders write for one message part: a
// damaged or hostile part could otherwise write a line per byte into the
// log of the delivery rule that runs the program. Past the bound messages
// are only counted, and one line at the end of the part gives their number.
#ifndef CHAFFSIFT_SETTINGS_DECODERMESSAGELIMIT_H
#define CHAFFSIFT_SETTINGS_DECODERMESSAGELIMIT_H

namespace chaffsift {

// Messages of one part that are written; the rest are counted.
constexpr unsigned decoderMessagesShown = 10;

// Counts one decoder message of the current part; true while it is among
// the first decoderMessagesShown, so that the caller writes it. shown says
// whether the message would reach standard error at all (some do only with
// --verbose): only those count for the closing line.
bool admitDecoderMessage(bool shown = true);

// Ends the part: when messages that would have reached standard error were
// left out, writes "N more decoder messages suppressed in this part." there;
// then the count starts again.
void endDecoderMessagePart();

}  // namespace chaffsift

#endif
