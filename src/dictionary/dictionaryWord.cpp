#include "dictionary/dictionaryWord.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "charset/isoLatin1.h"
#include "dictionary/recordLayout.h"
#include "platform/bigEndian.h"

namespace chaffsift {

const char* const dictionaryWord::pseudoCountsText = " COUNTS ";

namespace {

// A count as atoi reads it: a negative number keeps its 32-bit pattern
// (-1 is 4294967295); one too large for 32 bits saturates instead of
// being undefined.
std::uint32_t countField(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value >
      static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());
  }
  return static_cast<std::uint32_t>(value);
}

bool csvBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
         c == '\f';
}

}  // namespace

dictionaryWord::dictionaryWord(std::string initialText, std::uint32_t mail,
                               std::uint32_t junk, double initialProbability)
    : text(std::move(initialText)), junkProbability(initialProbability) {
  occurrences[Mail] = mail;
  occurrences[Junk] = junk;
}

void dictionaryWord::set(std::string newText, std::uint32_t mail,
                         std::uint32_t junk, double newJunkProbability) {
  text = std::move(newText);
  occurrences[Mail] = mail;
  occurrences[Junk] = junk;
  junkProbability = newJunkProbability;
}

void dictionaryWord::computeJunkProbability(std::uint32_t nMailMessages,
                                            std::uint32_t nJunkMessages,
                                            double bias,
                                            std::uint32_t minimum) {
  // An empty category counts as one message: no division by zero.
  const double mailMessages = nMailMessages == 0 ? 1.0 : nMailMessages;
  const double junkMessages = nJunkMessages == 0 ? 1.0 : nJunkMessages;
  const double weightedMail = bias * occurrences[Mail];
  const double junk = occurrences[Junk];
  if (weightedMail + junk < static_cast<double>(minimum)) {
    junkProbability = -1;
    return;
  }
  const double pj = std::min(1.0, junk / junkMessages);
  const double pm = std::min(1.0, weightedMail / mailMessages);
  const double p = pj / (pm + pj);
  if (std::isnan(p)) {
    junkProbability = 0.01;
    return;
  }
  junkProbability = std::max(0.01, std::min(0.99, p));
}

void dictionaryWord::describe(std::ostream& os) const {
  os.precision(5);
  os << text << "  Mail: " << occurrences[Mail]
     << ", Junk: " << occurrences[Junk] << ", Probability: " << junkProbability
     << '\n';
}

void dictionaryWord::exportToBinaryFile(std::ostream& os) const {
  assert(text.length() <= maxBinaryTextLength && "text.length() <= 255");
  char record[recordLayout::maxSize];
  char* out = record;
  *out++ = static_cast<char>(text.length());
  text.copy(out, text.length());
  out += text.length();
  encodeBigEndian(out, occurrences[Mail], 4);
  encodeBigEndian(out + 4, occurrences[Junk], 4);
  encodeBigEndian(out + 8, std::bit_cast<std::uint64_t>(junkProbability), 8);
  // Straight to the stream buffer, as reading takes it: a dictionary of
  // half a million words is written for every journal folded.
  const std::streamsize n = out + recordLayout::numbersSize - record;
  std::streambuf* buffer = os.good() ? os.rdbuf() : nullptr;
  if (buffer == nullptr || buffer->sputn(record, n) != n) {
    os.setstate(std::ios::badbit);
  }
}

bool dictionaryWord::importFromBinaryFile(std::istream& is) {
  return readBinaryRecord(is) == RecordRead;
}

dictionaryWord::binaryRecord dictionaryWord::readBinaryRecord(
    std::istream& is) {
  // Straight from the stream buffer: a dictionary is read for every
  // classification, so a record costs two buffer calls and no sentry.
  std::streambuf* buffer = is.rdbuf();
  const int length = buffer == nullptr || !is.good()
                         ? std::char_traits<char>::eof()
                         : buffer->sbumpc();
  if (length == std::char_traits<char>::eof()) {
    is.setstate(std::ios::eofbit | std::ios::failbit);
    return NoRecord;
  }
  unsigned char record[recordLayout::maxSize];
  // The rest of the record after its length byte.
  const std::streamsize want = static_cast<std::streamsize>(
      recordLayout::size(static_cast<std::size_t>(length)) - 1);
  if (buffer->sgetn(reinterpret_cast<char*>(record), want) != want) {
    is.setstate(std::ios::eofbit | std::ios::failbit);
    return PartialRecord;
  }
  setFromBinary(reinterpret_cast<const char*>(record),
                static_cast<std::size_t>(length), record + length);
  return RecordRead;
}

void dictionaryWord::setFromBinary(const char* textBytes, std::size_t length,
                                   const unsigned char* numbers) {
  text.assign(textBytes, length);
  const auto* bytes = reinterpret_cast<const char*>(numbers);
  occurrences[Mail] = static_cast<std::uint32_t>(decodeBigEndian(bytes, 4));
  occurrences[Junk] = static_cast<std::uint32_t>(decodeBigEndian(bytes + 4, 4));
  junkProbability = std::bit_cast<double>(decodeBigEndian(bytes + 8, 8));
}

void dictionaryWord::setFromRecord(const char* record) {
  setFromBinary(record + 1, recordLayout::textLength(record),
                recordLayout::numbers(record));
}

void dictionaryWord::exportCSV(std::ostream& os) const {
  const std::streamsize saved = os.precision(5);
  os << junkProbability << ',' << occurrences[Mail] << ',' << occurrences[Junk]
     << ",\"" << text << "\"\n";
  os.precision(saved);
}

bool dictionaryWord::importCSV(std::istream& is) {
  bool ignored;
  return importCSV(is, ignored);
}

bool dictionaryWord::importCSV(std::istream& is, bool& wellFormed) {
  std::string line;
  while (std::getline(is, line)) {
    std::size_t start = 0;
    while (start < line.size() &&
           csvBlank(static_cast<unsigned char>(line[start]))) {
      start++;
    }
    if (start == line.size() || line[start] == '#' || line[start] == ';') {
      continue;
    }
    wellFormed = parseCSVRecord(line);
    return true;
  }
  return false;
}

bool dictionaryWord::parseCSVRecord(const std::string& line) {
  std::size_t start = 0;
  while (start < line.size() &&
         csvBlank(static_cast<unsigned char>(line[start]))) {
    start++;
  }
  const bool numberFirst =
      start < line.size() &&
      (line[start] == '-' || (line[start] >= '0' && line[start] <= '9'));
  const std::size_t comma1 = numberFirst ? line.find(',') : std::string::npos;
  const std::size_t comma2 =
      comma1 == std::string::npos ? comma1 : line.find(',', comma1 + 1);
  const std::size_t comma3 =
      comma2 == std::string::npos ? comma2 : line.find(',', comma2 + 1);
  const std::size_t open =
      comma3 == std::string::npos ? comma3 : line.find('"', comma3 + 1);
  const std::size_t close = line.rfind('"');
  if (open == std::string::npos || close == std::string::npos ||
      close <= open) {
    text = line;
    junkProbability = -2;
    return false;
  }
  // The fields are read as C strings, so a zero byte inside a field ends
  // it, as it would for atof and atoi.
  const char* fields = line.c_str();
  junkProbability = std::strtod(fields, nullptr);
  occurrences[Mail] = countField(fields + comma1 + 1);
  occurrences[Junk] = countField(fields + comma2 + 1);
  text = line.substr(open + 1, close - open - 1);
  return true;
}

char dictionaryWord::to_iso_lower(char c) {
  return isoLower(c);
}

const char* dictionaryWord::categoryName(int cat) {
  switch (cat) {
    case Mail:
      return "mail";
    case Junk:
      return "junk";
    default:
      return "unknown";
  }
}

bool operator<(const dictionaryWord& a, const dictionaryWord& b) {
  return a.text < b.text;
}

bool byProbability(const dictionaryWord* a, const dictionaryWord* b) {
  if (a->junkProbability != b->junkProbability) {
    return a->junkProbability < b->junkProbability;
  }
  return a->text < b->text;
}

dictionaryWord pseudoCountsWord(std::uint32_t nMail, std::uint32_t nJunk) {
  return dictionaryWord(dictionaryWord::pseudoCountsText, nMail, nJunk, -1);
}

void addCounts(std::uint32_t (&counts)[2], const dictionaryWord& w) {
  for (int cat : {dictionaryWord::Mail, dictionaryWord::Junk}) {
    counts[cat] = saturatingAdd(counts[cat], w.occurrences[cat]);
  }
}

std::uint32_t saturatingAdd(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - a;
  return b > room ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

}  // namespace chaffsift
