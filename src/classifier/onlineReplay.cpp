#include "classifier/onlineReplay.h"

#include <array>
#include <charconv>

#include "classifier/folderMessages.h"
#include "classifier/tokenizedMessage.h"
#include "mail/mailFolder.h"
#include "tokenizer/tokenDefinition.h"
#include "tokenizer/tokenParser.h"

namespace chaffsift {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Every token of the file as one message, as --classify reads it.
void readWhole(const std::string& name, tokenizedMessage& message) {
  mailFolder folder(name, dictionaryWord::Mail);
  tokenParser parser(&folder, &isoToken, &asciiToken);
  message.readAll(parser);
}

}  // namespace

bool parseIndexLine(const std::string& line, indexEntry& entry) {
  std::size_t i = 0;
  const auto field = [&line, &i]() {
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) {
      i++;
    }
    return line.substr(start, i - start);
  };
  const std::string label = field();
  if (label == "spam") {
    entry.category = dictionaryWord::Junk;
  } else if (label == "ham") {
    entry.category = dictionaryWord::Mail;
  } else {
    return false;
  }
  const std::size_t labelEnd = i;
  while (i < line.size() && isBlank(line[i])) {
    i++;
  }
  if (i == labelEnd) {
    return false;
  }
  entry.name = field();
  return !entry.name.empty() && i == line.size();
}

std::size_t readIndex(std::istream& is, std::vector<indexEntry>& entries) {
  std::string line;
  std::size_t number = 0;
  indexEntry entry;
  while (std::getline(is, line)) {
    number++;
    if (!parseIndexLine(line, entry)) {
      return number;
    }
    entries.push_back(entry);
  }
  return 0;
}

std::string indexedFileName(const std::string& indexName,
                            const std::string& entryName) {
  if (entryName.front() == '/') {
    return entryName;
  }
  std::string name;
  const std::size_t slash = indexName.rfind('/');
  if (indexName != "-" && slash != std::string::npos) {
    name = indexName.substr(0, slash + 1);
  }
  name += entryName;
  // A message file named "-" beside the index, not standard input.
  return name == "-" ? "./-" : name;
}

std::string resultLine(const indexEntry& entry, double score, double junkBar) {
  const bool junk = entry.category == dictionaryWord::Junk;
  // The shortest text that reads back as the same number: a tool that
  // ranks the lines sees the ties the report saw, and no others.
  std::array<char, 32> digits;
  const auto written =
      std::to_chars(digits.data(), digits.data() + digits.size(), score);
  return "file=" + entry.name + " judge=" + (junk ? "spam" : "ham") +
         " class=" + (score >= junkBar ? "spam" : "ham") +
         " score=" + std::string(digits.data(), written.ptr) + '\n';
}

void replayIndex(const std::vector<indexEntry>& entries,
                 const std::string& indexName, scoringMethod& method,
                 accuracyReport& report, std::ostream* results,
                 double junkBar) {
  tokenizedMessage message(method.needsIdentity());
  std::vector<tokenizedMessage> read;
  bool first = true;
  for (const indexEntry& entry : entries) {
    const std::string name = indexedFileName(indexName, entry.name);
    read.clear();
    unsigned started = 0;
    {
      folderMessages messages(name, entry.category);
      while (messages.next(message)) {
        read.push_back(message.kept());
      }
      started = messages.source().messagesStarted();
    }
    // --classify rates the whole file as one message: a file the reader
    // cuts into several is read again that way.
    tokenizedMessage whole;
    if (started > 1) {
      readWhole(name, whole);
    }
    const tokenizedMessage& scored =
        started <= 1 && read.size() == 1 ? read.front() : whole;
    // Before the first training the method is as --classify finds it;
    // after one, --junk and --mail would have settled it.
    if (first) {
      method.settleForOneMessage();
      first = false;
    } else {
      method.settleFor(scored);
    }
    const double score = method.junkProbability(scored);
    report.add(score, entry.category == dictionaryWord::Junk);
    if (results != nullptr) {
      *results << resultLine(entry, score, junkBar);
    }
    method.beginChange();
    for (const tokenizedMessage& m : read) {
      method.learn(m, entry.category);
    }
    method.countMessages(entry.category, started, false);
  }
}

}  // namespace chaffsift
