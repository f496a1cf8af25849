// The handlers of the options that train, undo, choose the scoring method,
// import and export its model, classify and measure: each takes the run and
// its argument and returns keepGoing or an exit status (see optionTable).
#ifndef CHAFFSIFT_CLI_SCORINGOPTIONS_H
#define CHAFFSIFT_CLI_SCORINGOPTIONS_H

namespace chaffsift {

class runState;

// The learned model written whole into name with its training record.
void writeModelFile(runState& run, const char* name);

int junkOption(runState& run, const char* folder);
int mailOption(runState& run, const char* folder);
int unjunkOption(runState& run, const char* folder);
int unmailOption(runState& run, const char* folder);
int clearjunkOption(runState& run, const char*);
int clearmailOption(runState& run, const char*);
int engineOption(runState& run, const char* name);
int importOption(runState& run, const char* name);
int exportOption(runState& run, const char* name);
int classifyOption(runState& run, const char* name);
int testOption(runState& run, const char* name);
int examjunkOption(runState& run, const char* folder);
int exammailOption(runState& run, const char* folder);
int onlineOption(runState& run, const char* index);
int foldsOption(runState& run, const char* count);
int evaluateOption(runState& run, const char*);
int curveOption(runState& run, const char* base);

}  // namespace chaffsift

#endif
