// Writes the seed inputs that are easier built in code than kept as files:
// Flash animations (alone and as Base64 mail parts), multi-byte text for each
// decoder and interpreter pair, MIME messages, encoded header lines and a
// binary dictionary of many words.
// Usage: makeSeeds FOLDER, which must hold the subfolders flash, charset,
// mail, header and index.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "flashTestSupport.h"
#include "platform/bigEndian.h"
#include "platform/crc32c.h"

namespace {

using namespace chaffsift::test;

std::string folder;
int written = 0;

void put(const std::string& sub, const std::string& name,
         const std::string& bytes) {
  std::ofstream out(folder + "/" + sub + "/" + name, std::ios::binary);
  out << bytes;
  if (!out) {
    std::cerr << "makeSeeds: cannot write " << sub << "/" << name << '\n';
    std::exit(1);
  }
  written++;
}

std::vector<std::string> animations() {
  const std::string sans =
      defineFont(1, 2) + defineFontInfo(1, "Sans", 0x00, {0x48, 0x69});
  const std::string unicode =
      defineFont(2, 2) + defineFontInfo(2, "U", 0x21, {0x4E00, 0x0410});
  const std::string sjis =
      defineFont(3, 2) + defineFontInfo(3, "J", 0x11, {0x82A0, 0x8140});
  const std::string actions = u8(0x06) + u8(0x83) + u16(24) +
                              zstr("http://example.com/") + zstr("_blank") +
                              u8(0);
  const std::string editText =
      u16(2) + rectOf(10, 0, 100, 0, 20) + u8(0x80 | 0x01 | 0x04 | 0x02) +
      u8(0x20) + u16(1) + u16(240) + "\x10\x20\x30\xFF" + u16(50) +
      std::string(9, '\x01') + zstr("name") + zstr("Hello there");
  return {
      swf(sans + defineText(selectFont(1) + glyphRecord({0, 1}))),
      swf(unicode + sjis + defineText(selectFont(2) + glyphRecord({0, 1})) +
          defineText(selectFont(3) + glyphRecord({1, 0}), 33)),
      swf(tag(12, actions) + frameLabel("scene") + tag(37, editText)),
      swf(sans + defineText(u8(0x8F) + u16(1) + "\x10\x20\x30\xFF" + u16(20) +
                                u16(40) + u16(240) + glyphRecord({1, 0}),
                            33)),
  };
}

// A number most significant byte first, as the binary dictionary has it.
std::string bigEndian(unsigned long long value, int bytes) {
  std::string out;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
  return out;
}

// A binary dictionary of the given texts, which must ascend: the counts
// record, then one record per word with small counts and probability 0.5.
std::string binaryDictionary(const std::vector<std::string>& texts) {
  const unsigned long long half = 0x3FE0000000000000;  // 0.5 as IEEE 754
  const unsigned long long minusOne = 0xBFF0000000000000;
  std::string out = "\x08 COUNTS " + bigEndian(12, 4) + bigEndian(34, 4) +
                    bigEndian(minusOne, 8);
  for (std::size_t i = 0; i < texts.size(); i++) {
    out += static_cast<char>(texts[i].size()) + texts[i] + bigEndian(i % 7, 4) +
           bigEndian(i % 5, 4) + bigEndian(half, 8);
  }
  return out;
}

std::string message(const std::string& headers, const std::string& body) {
  return "From sender@example.com Sat Oct 12 10:00:00 2002\n"
         "From: Sender <sender@example.com>\n"
         "Subject: seed\n" +
         headers + "\n" + body + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: makeSeeds FOLDER\n";
    return 2;
  }
  folder = argv[1];

  const std::vector<std::string> swfs = animations();
  for (std::size_t i = 0; i < swfs.size(); i++) {
    put("flash", "animation" + std::to_string(i) + ".swf", swfs[i]);
  }

  // A selector byte picks the decoder and interpreter pair.
  const std::vector<std::string> texts = {
      "\xC4\xE3\xBA\xC3 GB2312 text",
      "\xA4\xA4\xA4\xE5 Big5 text",
      "\xB0\xA1\xB0\xA2 EUC-KR text",
      "\x82\xA0\x81\x40\xB1 Shift_JIS text",
      "caf\xC3\xA9 \xE4\xB8\x80 UTF-8 text \xF0\x9F\x98\x80",
      std::string("\x4E\x00\x00\x41\x00\x42", 6),
      std::string("\xFE\xFF\x00\x41\xD8\x3D\xDE\x00\x4E\x00", 10),
  };
  for (std::size_t i = 0; i < texts.size(); i++) {
    put("charset", "pair" + std::to_string(i),
        std::string(1, static_cast<char>(i)) + texts[i]);
  }

  put("header", "q", "Subject: =?ISO-8859-1?Q?Caf=E9_au_lait?=");
  put("header", "b", "Subject: =?utf-8?B?SGVsbG8=?= and =?gb2312?b?xOO6ww==?=");
  put("header", "mixed",
      "Subject: =?big5?B?pKSk5Q==?= =?euc-kr?Q?=B0=A1?= "
      "=?windows-1252?Q?=80?= =?x?q?open");

  const std::string flashPart = base64Lines(swfs[0]);
  put("mail", "multipart.mbox",
      message("MIME-Version: 1.0\n"
              "Content-Type: multipart/mixed; boundary=\"XyZ\"\n",
              "preamble\n"
              "--XyZ\n"
              "Content-Type: text/plain; charset=big5\n"
              "Content-Transfer-Encoding: base64\n\n" +
                  base64Lines("\xA4\xA4\xA4\xE5 words") +
                  "--XyZ\n"
                  "Content-Type: multipart/alternative; boundary=inner\n\n"
                  "--inner\n"
                  "Content-Type: text/html; charset=utf-8\n"
                  "Content-Transfer-Encoding: quoted-printable\n\n"
                  "<HTML>buy<!-- x -->now caf=C3=A9 =\nsoft\n"
                  "--inner--\n"
                  "--XyZ\n"
                  "Content-Type: application/x-shockwave-flash\n"
                  "Content-Transfer-Encoding: base64\n\n" +
                  flashPart +
                  "--XyZ\n"
                  "Content-Type: application/octet-stream\n"
                  "Content-Transfer-Encoding: base64\n\n" +
                  base64Lines("binary words inside\x01\x02 stream") +
                  "--XyZ--\n"));
  put("mail", "encodedWords.mbox",
      message("Content-Type: text/plain; charset=gb2312\n"
              "Content-Transfer-Encoding: 8bit\n"
              "X-Other: =?utf-8?B?SGVsbG8=?=\n"
              " continued\n",
              "\xC4\xE3\xBA\xC3 body text\n") +
          message("Content-Type: text/plain; charset=shift_jis\n"
                  "Content-Transfer-Encoding: base64\n",
                  base64Lines("\x82\xA0\x81\x40 text")));

  // Enough words for an index of several buckets, whose probes cross from
  // one bucket into the next.
  std::vector<std::string> words;
  for (int i = 0; i < 400; i++) {
    words.push_back("word" + std::to_string(1000 + i));
  }
  put("index", "manyWords.bin", binaryDictionary(words));

  // Journal records without the header, which the target puts in front:
  // payload length, payload (step, label, identity, messages counted,
  // tokens, each token's length, text and occurrences), CRC-32C.
  std::string records;
  for (const auto& [step, tokens] :
       std::vector<std::pair<int, std::vector<std::string>>>{
           {0, {"cash", "now"}}, {1, {"cash"}}, {0, {}}}) {
    std::string record(4, '\0');
    record += static_cast<char>(step);
    record += static_cast<char>(1);
    chaffsift::appendBigEndian(record, 0x1234567890ABCDEFu + records.size(), 8);
    chaffsift::appendBigEndian(record, 1, 4);
    chaffsift::appendBigEndian(record, tokens.size(), 4);
    for (const std::string& t : tokens) {
      chaffsift::appendBigEndian(record, t.size(), 4);
      record += t;
      chaffsift::appendBigEndian(record, 2, 4);
    }
    chaffsift::encodeBigEndian(&record[0], record.size() - 4, 4);
    chaffsift::appendBigEndian(record, chaffsift::crc32c(record), 4);
    records += record;
  }
  put("journal", "threeSteps", records);

  std::cout << "makeSeeds: " << written << " seeds\n";
  return 0;
}
