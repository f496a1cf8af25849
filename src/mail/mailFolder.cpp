#include "mail/mailFolder.h"

#include <cassert>
#include <iostream>

#include "cli/fatalError.h"
#include "cli/settings.h"
#include "decoders/MIMEdecoder.h"

namespace chaffsift {

std::list<std::string> messageTranscript;
std::queue<std::string> parserDiagnostics;

mailFolder::mailFolder(const std::string& fileName,
                       dictionaryWord::mailCategory folderCategory) {
  std::istream* stream = &std::cin;
  if (fileName != "-") {
    folderFile.open(fileName);
    if (!folderFile) {
      fatalFileError("Cannot open mail folder file", fileName);
    }
    stream = &folderFile;
  }
  set(stream, folderCategory);
}

mailFolder::mailFolder(std::istream* stream,
                       dictionaryWord::mailCategory folderCategory) {
  set(stream, folderCategory);
}

void mailFolder::set(std::istream* stream,
                     dictionaryWord::mailCategory folderCategory) {
  input = stream;
  category = folderCategory;
  nLines = 0;
  nMessages = 0;
  tlist = nullptr;
  messageQueue = nullptr;
  mdp = nullptr;
  applicationParser = nullptr;
  byteStreamMode = false;
}

int mailFolder::nextByte() {
  assert(mdp != nullptr);
  const int c = mdp->getDecodedChar();
  if (c < 0) {
    byteStreamMode = false;
    if (annotationSet('d')) {
      reportParserDiagnostic(
          "End of byte stream.  Deactivating byte stream parser.");
    }
  }
  return c;
}

void mailFolder::reportParserDiagnostic(const std::string& text) const {
  if (verbose) {
    std::cerr << text << '\n';
  }
  if (annotationSet('p') || annotationSet('d')) {
    parserDiagnostics.push(text);
  }
}

void mailFolder::reportParserDiagnostic(const std::ostringstream& text) const {
  reportParserDiagnostic(text.str());
}

}  // namespace chaffsift
