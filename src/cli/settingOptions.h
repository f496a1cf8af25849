// The handlers of the options that change a run setting, and of those that
// print the program's own texts (help, version, copyright): each takes the
// run and its argument and returns keepGoing or an exit status (see
// optionTable).
#ifndef CHAFFSIFT_CLI_SETTINGOPTIONS_H
#define CHAFFSIFT_CLI_SETTINGOPTIONS_H

namespace chaffsift {

class runState;

int annotateOption(runState& run, const char* letters);
int binwordOption(runState& run, const char* count);
int newwordOption(runState& run, const char* probability);
int onlineresultsOption(runState& run, const char* name);
int pdiagOption(runState& run, const char* name);
int ptraceOption(runState& run, const char*);
int sigwordsOption(runState& run, const char* count);
int threshjunkOption(runState& run, const char* probability);
int threshmailOption(runState& run, const char* probability);
int transcriptOption(runState& run, const char* name);
int verboseOption(runState& run, const char*);
int helpOption(runState& run, const char*);
int versionOption(runState& run, const char*);
int copyrightOption(runState& run, const char*);

}  // namespace chaffsift

#endif
