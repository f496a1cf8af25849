#include "settings/settings.h"

namespace chaffsift {

bool verbose = false;
bool pTokenTrace = false;
unsigned maxTokenLength = 64;
unsigned minTokenLength = 1;
unsigned streamMaxTokenLength = 64;
unsigned streamMinTokenLength = 5;
double mailBias = 2.0;
unsigned minOccurrences = 5;
double junkThreshold = 0.9;
double mailThreshold = 0.9;
unsigned significantWords = 15;
double novelWordProbability = 0.2;
std::string transcriptFilename;
std::string pDiagFilename;
std::string onlineResultsFilename;
std::bitset<256> annotations;

}  // namespace chaffsift
