#include "cli/optionLoop.h"

#include <getopt.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "classifier/classifyMessages.h"
#include "cli/addFolder.h"
#include "cli/settings.h"
#include "dictionary/dictionary.h"
#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

namespace {

// Dispatch codes of the long options; short options dispatch on their letter.
enum optionCode : int {
  optAnnotate = 256,
  optBinword,
  optClassify,
  optClearjunk,
  optClearmail,
  optCopyright,
  optCsvread,
  optCsvwrite,
  optList,
  optNewword,
  optPdiag,
  optPlot,
  optPrune,
  optPtrace,
  optSigwords,
  optStatistics,
  optThreshjunk,
  optThreshmail,
  optTranscript,
  optVersion,
  optWrite,
};

const option long_options[] = {
    {"annotate", required_argument, nullptr, optAnnotate},
    {"binword", required_argument, nullptr, optBinword},
    {"classify", required_argument, nullptr, optClassify},
    {"clearjunk", no_argument, nullptr, optClearjunk},
    {"clearmail", no_argument, nullptr, optClearmail},
    {"copyright", no_argument, nullptr, optCopyright},
    {"csvread", required_argument, nullptr, optCsvread},
    {"csvwrite", required_argument, nullptr, optCsvwrite},
    {"help", no_argument, nullptr, 'u'},
    {"junk", required_argument, nullptr, 'j'},
    {"list", no_argument, nullptr, optList},
    {"mail", required_argument, nullptr, 'm'},
    {"newword", required_argument, nullptr, optNewword},
    {"pdiag", required_argument, nullptr, optPdiag},
    {"plot", required_argument, nullptr, optPlot},
    {"prune", no_argument, nullptr, optPrune},
    {"ptrace", no_argument, nullptr, optPtrace},
    {"purge", no_argument, nullptr, optPrune},
    {"read", required_argument, nullptr, 'r'},
    {"sigwords", required_argument, nullptr, optSigwords},
    {"statistics", no_argument, nullptr, optStatistics},
    {"test", required_argument, nullptr, 't'},
    {"threshjunk", required_argument, nullptr, optThreshjunk},
    {"threshmail", required_argument, nullptr, optThreshmail},
    {"transcript", required_argument, nullptr, optTranscript},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, optVersion},
    {"write", required_argument, nullptr, optWrite},
    {nullptr, 0, nullptr, 0},
};

void train(const char* folder, dictionaryWord::mailCategory category) {
  addFolder(folder, category);
  updateProbability();
}

}  // namespace

void startUp() {
  messageCount[dictionaryWord::Mail] = 0;
  messageCount[dictionaryWord::Junk] = 0;
  isoToken.setISO_8859defaults(minTokenLength, maxTokenLength);
  asciiToken.setUS_ASCIIdefaults(streamMinTokenLength, streamMaxTokenLength);
}

void updateProbability() {
  dict.computeJunkProbability(messageCount[dictionaryWord::Mail],
                              messageCount[dictionaryWord::Junk], mailBias,
                              minOccurrences);
  singleDictionaryRead = false;
}

void printDictionary(std::ostream& os) {
  updateProbability();
  os << "Dictionary contains " << dict.size() << " unique tokens.\n";
  for (const auto& entry : dict) {
    entry.second.describe(os);
  }
}

void usage() {
  // The full text comes with the rest of the command line.
  std::cout << "chaffsift  --  Chaffsift.  Call\n";
}

int runOptions(int argc, char** argv) {
  startUp();
  int opt;
  while ((opt = getopt_long(argc, argv, "j:m:r:t:uv", long_options, nullptr)) !=
         -1) {
    switch (opt) {
      case optAnnotate:
        for (const char* p = optarg; *p != '\0'; p++) {
          unsigned char c = static_cast<unsigned char>(*p);
          if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
          }
          annotations.set(c);
        }
        break;
      case optBinword:
        streamMinTokenLength = static_cast<unsigned>(std::atoi(optarg));
        break;
      case optClassify: {
        const double p = classifyMessages(optarg);
        if (p >= junkThreshold) {
          std::cout << "JUNK\n";
          return 3;
        }
        if (p <= mailThreshold) {
          std::cout << "MAIL\n";
          return 0;
        }
        std::cout << "INDT\n";
        return 4;
      }
      case optClearjunk:
        dict.resetCat(dictionaryWord::Junk);
        messageCount[dictionaryWord::Junk] = 0;
        break;
      case optClearmail:
        dict.resetCat(dictionaryWord::Mail);
        messageCount[dictionaryWord::Mail] = 0;
        break;
      case 'u':
      case '?':
        usage();
        return 0;
      case 'j':
        train(optarg, dictionaryWord::Junk);
        break;
      case 'm':
        train(optarg, dictionaryWord::Mail);
        break;
      case optList:
        printDictionary(std::cout);
        break;
      case optNewword:
        novelWordProbability = std::atof(optarg);
        break;
      case optPdiag:
        pDiagFilename = optarg;
        break;
      case optPrune:
        updateProbability();
        dict.purge();
        break;
      case optPtrace:
        pTokenTrace = true;
        break;
      case optSigwords:
        significantWords = std::atoi(optarg);
        break;
      case 't': {
        const double p = classifyMessages(optarg);
        if (transcriptFilename != "-") {
          std::cout << "Junk probability " << p << '\n';
        }
        break;
      }
      case optThreshjunk:
        junkThreshold = std::atof(optarg);
        break;
      case optThreshmail:
        mailThreshold = std::atof(optarg);
        break;
      case optTranscript:
        transcriptFilename = optarg;
        break;
      case 'v':
        verbose = true;
        break;
      default:
        std::cerr << "***Internal error: unhandled case " << opt
                  << " in option processing.\n";
        return 1;
    }
  }
  return 0;
}

}  // namespace chaffsift
