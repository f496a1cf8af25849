// Arbitrary bytes as a message to classify, with every annotation, a token
// trace, a transcript and a parser diagnostics file, against a dictionary
// trained once from a small fixed folder.
#include <fstream>

#include "classifier/classifyMessage.h"
#include "fuzzSupport.h"
#include "tokenizer/tokenParser.h"

using namespace chaffsift;

namespace {

fuzz::temporaryFolder files;

void train(const std::string& folderText, dictionaryWord::mailCategory cat) {
  std::istringstream in(folderText);
  mailFolder folder(&in, cat);
  tokenParser parser(&folder, &isoToken, &asciiToken);
  dictionaryWord word;
  while (parser.nextToken(word)) {
    dict.add(word, cat);
  }
  messageCount[cat] += folder.nMessages;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startUp();
  annotations.set('d');
  annotations.set('p');
  annotations.set('w');
  pTokenTrace = true;
  transcriptFilename = files.file("transcript.txt");
  pDiagFilename = files.file("diagnostics.txt");
  // Some words that decide, in both directions, and many that do not.
  std::string mail, junk;
  for (int i = 0; i < 6; i++) {
    mail +=
        "From a@example.com Sat Oct 12 10:00:00 2002\nSubject: meeting\n\n"
        "agenda minutes lunch project report html meeting\n";
    junk +=
        "From b@example.com Sat Oct 12 10:00:00 2002\nSubject: winner\n\n"
        "free money winner click now html viagra\n";
  }
  train(mail, dictionaryWord::Mail);
  train(junk, dictionaryWord::Junk);
  dict.computeJunkProbability(messageCount[dictionaryWord::Mail],
                              messageCount[dictionaryWord::Junk], mailBias,
                              minOccurrences);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  messageTranscript.clear();
  std::queue<std::string>().swap(parserDiagnostics);
  std::cerr.clear();
  std::remove(transcriptFilename.c_str());
  std::istringstream in(fuzz::bytesOf(data, size));
  mailFolder folder(&in, dictionaryWord::Mail);
  double p;
  {
    classifyMessage classifier(folder, dict, 15, novelWordProbability);
    p = classifier.classifyThis();
  }
  FUZZ_CHECK(p >= 0 && p <= 1);
  // The verdict lines went into the transcript.
  std::ifstream transcript(transcriptFilename);
  std::string line;
  bool verdict = false;
  while (std::getline(transcript, line)) {
    verdict = verdict || line.starts_with("X-Chaffsift-Classification: ");
  }
  FUZZ_CHECK(verdict);
  return 0;
}
