#include "cli/settingOptions.h"

#include <iostream>

#include "cli/optionArguments.h"
#include "cli/optionTable.h"
#include "cli/runState.h"
#include "settings/settings.h"

namespace chaffsift {

namespace {

// A threshold setting message: five significant digits, which the error
// stream keeps for later messages.
void thresholdMessage(const char* what, double p) {
  std::cerr.precision(5);
  std::cerr << what << " threshold set to " << p << ".\n";
}

}  // namespace

int annotateOption(runState&, const char* letters) {
  for (const char* p = letters; *p != '\0'; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<unsigned char>(c - 'A' + 'a');
    }
    annotations.set(c);
  }
  return keepGoing;
}

int binwordOption(runState& run, const char* count) {
  streamMinTokenLength =
      static_cast<unsigned>(countArgument(run.program, "binword", count));
  if (verbose && streamMinTokenLength > 0) {
    std::cerr << "Binary streams will be parsed for words of "
              << streamMinTokenLength << " characters or more.\n";
  } else if (verbose) {
    std::cerr << "Binary streams will not be parsed for words.\n";
  }
  return keepGoing;
}

int newwordOption(runState& run, const char* probability) {
  const double p = probabilityArgument(run.program, "newword", probability);
  // A word rated outside 0..1 would make the message's rating no
  // probability either.
  if (p < 0 || p > 1) {
    optionError(run.program, "newword", probability,
                "a decimal number from 0 to 1");
  }
  novelWordProbability = p;
  if (verbose) {
    std::cerr << "Probability for words not in dictionary set to "
              << novelWordProbability << ".\n";
  }
  return keepGoing;
}

int onlineresultsOption(runState&, const char* name) {
  onlineResultsFilename = name;
  return keepGoing;
}

int pdiagOption(runState&, const char* name) {
  pDiagFilename = name;
  return keepGoing;
}

int ptraceOption(runState&, const char*) {
  pTokenTrace = true;
  return keepGoing;
}

int sigwordsOption(runState& run, const char* count) {
  const int n = countArgument(run.program, "sigwords", count);
  // A negative count lets every token decide.
  significantWords = n < 0 ? everyWord : static_cast<unsigned>(n);
  if (verbose) {
    std::cerr << "Significant words set to " << n << ".\n";
  }
  return keepGoing;
}

int threshjunkOption(runState& run, const char* probability) {
  junkThreshold = probabilityArgument(run.program, "threshjunk", probability);
  if (verbose) {
    thresholdMessage("Junk", junkThreshold);
  }
  return keepGoing;
}

int threshmailOption(runState& run, const char* probability) {
  mailThreshold = probabilityArgument(run.program, "threshmail", probability);
  if (verbose) {
    thresholdMessage("Mail", mailThreshold);
  }
  return keepGoing;
}

int transcriptOption(runState&, const char* name) {
  transcriptFilename = name;
  return keepGoing;
}

int verboseOption(runState&, const char*) {
  verbose = true;
  return keepGoing;
}

int helpOption(runState&, const char*) {
  usage(std::cout);
  return 0;
}

int versionOption(runState&, const char*) {
  std::cout << "chaffsift 0.1-RC5\n"
               "Last revised: 2002-10-13\n"
               "The latest version is always available from:\n"
               "    https://chaffsift.example/\n"
               "Please report bugs to:\n"
               "    bugs@chaffsift.example\n";
  return 0;
}

int copyrightOption(runState&, const char*) {
  std::cout << "This program is in the public domain: anybody may use, copy,\n"
               "modify and distribute it, for any purpose, without asking.\n"
               "It comes without any warranty: whoever uses it does so at\n"
               "their own risk.\n";
  return 0;
}

}  // namespace chaffsift
