#include "mail/mailFolder.h"

#include <cassert>
#include <cstdio>
#include <iostream>

#include "application/applicationStringParser.h"
#include "cli/fatalError.h"
#include "cli/settings.h"
#include "decoders/MIMEdecoder.h"
#include "tokenizer/tokenDefinition.h"

namespace chaffsift {

std::list<std::string> messageTranscript;
std::queue<std::string> parserDiagnostics;

namespace {

// Bytes of 0x80 and above are letters in ISO 8859-1, never white space.
bool isWhiteSpace(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u == 0x20 || (u >= 0x09 && u <= 0x0D);
}

void trimTrailingWhiteSpace(std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && isWhiteSpace(line[end - 1])) {
    end--;
  }
  line.resize(end);
}

bool isMessageSeparator(const std::string& line) {
  return line.starts_with("From ");
}

const char* const cannotOpenFolder = "Cannot open mail folder file";

}  // namespace

mailFolder::mailFolder(const std::string& fileName,
                       dictionaryWord::mailCategory folderCategory) {
  std::istream* stream = &std::cin;
  if (fileName != "-") {
    folderFile.open(fileName);
    if (!folderFile) {
      fatalFileError(cannotOpenFolder, fileName);
    }
    stream = &folderFile;
  }
  // A directory opens without complaint and then reads nothing; looking at
  // the first byte tells it from an empty file.
  stream->peek();
  if (stream->bad() || (stream == &std::cin && std::ferror(stdin) != 0)) {
    fatalFileError(cannotOpenFolder, fileName);
  }
  stream->clear();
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
  haveLookAhead = false;
  lookAheadLine.clear();
  tlist = nullptr;
  messageQueue = nullptr;
  mimeContentType.clear();
  mimeContentTypeCharset.clear();
  mimeBoundary.clear();
  mimeContentTransferEncoding.clear();
  mdp = nullptr;
  applicationParser = nullptr;
  byteStreamMode = false;
  headerContentType.clear();
  headerCharset.clear();
  headerTransferEncoding.clear();
}

bool mailFolder::nextLine(std::string& line) {
  for (;;) {
    bool endedAtEndOfInput = false;
    if (haveLookAhead) {
      line.swap(lookAheadLine);
      lookAheadLine.clear();
      haveLookAhead = false;
    } else if (mdp == nullptr) {
      if (!std::getline(*input, line)) {
        return false;
      }
    } else {
      const bool more = applicationParser != nullptr
                            ? applicationParser->nextString(line)
                            : mdp->getDecodedLine(line);
      if (!more) {
        endPart(line, endedAtEndOfInput);
      }
    }
    nLines++;
    // While a decoder is active it records the raw lines itself.
    if (mdp == nullptr && tlist != nullptr && !endedAtEndOfInput) {
      tlist->push_back(line);
    }

    newMessage = isMessageSeparator(line);
    if (newMessage) {
      startMessage();
    }
    trimTrailingWhiteSpace(line);

    if (inHeader || inPartHeader) {
      if (line.empty()) {
        endHeader();
      } else {
        const bool forged = inHeader && isForgedHeader(line);
        if (forged && tlist != nullptr) {
          tlist->pop_back();
        }
        joinContinuationLines(line, forged);
        if (forged) {
          reportParserDiagnostic("Spoofed header rejected: " + line);
          continue;
        }
      }
    }
    return true;
  }
}

void mailFolder::startMessage() {
  inHeader = true;
  mimeActive = false;
  inPartHeader = false;
  nMessages++;
  headerContentType.clear();
  headerCharset.clear();
  headerTransferEncoding.clear();
  while (!boundaryStack.empty()) {
    reportParserDiagnostic("Orphaned part boundary on stack: \"" +
                           boundaryStack.top() + "\"");
    boundaryStack.pop();
  }
  if (applicationParser != nullptr) {
    applicationParser->close();
  }
  mimeContentType.clear();
  mimeContentTypeCharset.clear();
  mimeBoundary.clear();
  mimeContentTransferEncoding.clear();
  // An active decoder is abandoned where it stands; it is attached afresh
  // when a later part needs it.
  mdp = nullptr;
  applicationParser = nullptr;
  byteStreamMode = false;
}

void mailFolder::endPart(std::string& line, bool& endedAtEndOfInput) {
  assert(mdp != nullptr);
  if (applicationParser != nullptr) {
    applicationParser->close();
    applicationParser = nullptr;
  }
  line = mdp->getTerminatorSentinel();
  endedAtEndOfInput = mdp->isEndOfFile();
  if (annotationSet('d')) {
    reportParserDiagnostic("Closing out " + mdp->name() + " decoder.  " +
                           std::to_string(mdp->getEncodedLineCount()) +
                           " lines decoded.");
    reportParserDiagnostic("End sentinel: " + line);
  }
  mimeContentType.clear();
  mimeContentTypeCharset.clear();
  mimeBoundary.clear();
  mimeContentTransferEncoding.clear();
  mdp = nullptr;
  byteStreamMode = false;
  // After an ordinary boundary line a part header follows; the closing line
  // ends the multipart and returns to the enclosing one, if any.
  inPartHeader = !line.starts_with("--" + partBoundary + "--");
  if (!inPartHeader && !boundaryStack.empty()) {
    partBoundary = boundaryStack.top();
    boundaryStack.pop();
  }
}

void mailFolder::endHeader() {
  // Every body is read straight from the stream until MIME parts are
  // followed.
  inHeader = false;
  inPartHeader = false;
}

void mailFolder::joinContinuationLines(std::string& line, bool forged) {
  while (inHeader || inPartHeader) {
    if (!std::getline(*input, lookAheadLine)) {
      lookAheadLine.clear();
      return;
    }
    std::size_t end = lookAheadLine.size();
    while (end > 0 && isWhiteSpace(lookAheadLine[end - 1])) {
      end--;
    }
    // Only a line that starts with white space and holds more than that
    // continues the field; the untrimmed line waits to be handed out.
    if (end == 0 || !isWhiteSpace(lookAheadLine[0])) {
      haveLookAhead = true;
      return;
    }
    std::size_t start = 1;
    while (start < end && isWhiteSpace(lookAheadLine[start])) {
      start++;
    }
    line.append(lookAheadLine, start, end - start);
    if (tlist != nullptr && !forged) {
      tlist->push_back(lookAheadLine);
    }
  }
}

bool mailFolder::isForgedHeader(const std::string& line) {
  static const char prefix[] = "x-chaffsift-";
  std::string start = line.substr(0, sizeof prefix - 1);
  stringCanonicalise(start);
  return start == prefix;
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

void mailFolder::stringCanonicalise(std::string& s) {
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (isoupper(u)) {
      c = static_cast<char>(u + 0x20);
    }
  }
}

bool mailFolder::compareHeaderField(const std::string& line,
                                    const std::string& fieldName,
                                    std::string& value) {
  const std::size_t n = fieldName.size();
  if (line.size() <= n) {
    return false;
  }
  std::string canonical = line;
  stringCanonicalise(canonical);
  if (canonical.compare(0, n, fieldName) != 0 || canonical[n] != ':') {
    return false;
  }
  std::size_t start = n + 1;
  while (start < canonical.size() && isWhiteSpace(canonical[start])) {
    start++;
  }
  std::size_t end = start;
  while (end < canonical.size() && !isWhiteSpace(canonical[end]) &&
         canonical[end] != ';') {
    end++;
  }
  value = canonical.substr(start, end - start);
  return true;
}

bool mailFolder::parseHeaderArgument(const std::string& line,
                                     const std::string& argumentName,
                                     std::string& value) {
  if (line.size() <= argumentName.size()) {
    return false;
  }
  std::string canonical = line;
  stringCanonicalise(canonical);
  const std::size_t found = canonical.find(argumentName);
  if (found == std::string::npos) {
    return false;
  }
  const std::size_t equals = found + argumentName.size();
  if (equals >= line.size() || line[equals] != '=') {
    return false;
  }
  std::size_t start = equals + 1;
  if (start >= line.size()) {
    return false;
  }
  if (line[start] == '"') {
    const std::size_t close = line.find('"', start + 1);
    if (close == std::string::npos) {
      return false;
    }
    value = line.substr(start + 1, close - start - 1);
    return true;
  }
  while (start < line.size() && isWhiteSpace(line[start])) {
    start++;
  }
  std::size_t end = start;
  while (end < line.size() && !isWhiteSpace(line[end]) && line[end] != ';') {
    end++;
  }
  value = line.substr(start, end - start);
  return true;
}

void mailFolder::writeMessageTranscript(std::ostream& out) const {
  assert(tlist != nullptr);
  std::size_t n = tlist->size();
  if (n > 1 && isMessageSeparator(tlist->back())) {
    n--;
  }
  for (auto it = tlist->begin(); n > 0; ++it, n--) {
    out << *it << '\n' << std::flush;
  }
}

void mailFolder::writeMessageTranscript(const std::string& fileName) const {
  if (fileName == "-") {
    writeMessageTranscript(std::cout);
    return;
  }
  std::ofstream out(fileName);
  if (out) {
    writeMessageTranscript(out);
    out.close();
  }
  // A delivery rule's log should show a lost transcript; the message
  // itself is still classified.
  if (!out) {
    std::cerr << "Cannot write transcript file " << fileName << '\n';
  }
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
