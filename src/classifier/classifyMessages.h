// The classification run behind --classify and --test: open the file, rate
// everything in it as one message, hand back the junk probability.
#ifndef CHAFFSIFT_CLASSIFIER_CLASSIFYMESSAGES_H
#define CHAFFSIFT_CLASSIFIER_CLASSIFYMESSAGES_H

namespace chaffsift {

class learnedModel;

// "-" reads standard input. A file that cannot be opened ends the run.
// With a model (settled, not owned) the learned method rates the message.
double classifyMessages(const char* fileName,
                        const learnedModel* model = nullptr);

}  // namespace chaffsift

#endif
