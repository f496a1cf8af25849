// The handlers of the options that read, write, list and maintain the
// run's dictionary: its files in binary and CSV form, the listing, the
// statistics, the plot and pruning. Each takes the run and its argument
// and returns keepGoing or an exit status (see optionTable).
#ifndef CHAFFSIFT_CLI_DICTIONARYOPTIONS_H
#define CHAFFSIFT_CLI_DICTIONARYOPTIONS_H

namespace chaffsift {

class runState;

// The binary dictionary file merged into the run's dictionary, without the
// files beside it.
void readDictionaryFile(runState& run, const char* name);
// The run's dictionary written whole into name with its index and training
// record.
void writeDictionaryFile(runState& run, const char* name);

int readOption(runState& run, const char* name);
int csvreadOption(runState& run, const char* name);
int writeOption(runState& run, const char* name);
int csvwriteOption(runState& run, const char* name);
int listOption(runState& run, const char*);
int statisticsOption(runState& run, const char*);
int summaryOption(runState& run, const char*);
int plotOption(runState& run, const char* base);
int pruneOption(runState& run, const char*);

}  // namespace chaffsift

#endif
