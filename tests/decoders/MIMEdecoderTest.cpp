#include "decoders/MIMEdecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "decoders/base64MIMEdecoder.h"
#include "decoders/quotedPrintableMIMEdecoder.h"
#include "partHarness.h"

namespace chaffsift {
namespace {

TEST(MIMEdecoder, boundaryLinesEndThePart) {
  struct row {
    const char* line;
    bool ends;
  };
  // The sentinel only has to begin the text after the two dashes.
  const row rows[] = {
      {"--b", true},   {"--b--", true}, {"--bc", true},  {"--b  ", true},
      {"-b", false},   {"--", false},   {"x--b", false}, {"--a", false},
      {" --b", false}, {"--B", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    partHarness h(std::string("one\n") + r.line + "\nafter\n");
    identityMIMEdecoder d;
    h.attach(d, "b");
    if (r.ends) {
      EXPECT_EQ(decodedLines(d), "[one]");
      EXPECT_EQ(d.getTerminatorSentinel(), r.line);
      EXPECT_FALSE(d.isEndOfFile());
      EXPECT_EQ(d.getEncodedLineCount(), 1u);
      EXPECT_EQ(h.recorded(), "[one]");
      // Nothing after the boundary line was read.
      EXPECT_EQ(h.restOfStream(), "after");
    } else {
      EXPECT_EQ(decodedLines(d), std::string("[one][") + r.line + "][after]");
      EXPECT_EQ(d.getTerminatorSentinel(), "");
      EXPECT_TRUE(d.isEndOfFile());
      EXPECT_EQ(d.getEncodedLineCount(), 3u);
    }
    EXPECT_EQ(drainDiagnostics(), "");
  }
}

TEST(MIMEdecoder, nextMessageEndsThePartAndAnOpenBoundaryIsReported) {
  {
    partHarness h("--b\nFromage\nFrom: x\nFrom someone\nafter\n");
    identityMIMEdecoder d;
    h.attach(d);  // no boundary: only the separator ends the part
    EXPECT_EQ(decodedLines(d), "[--b][Fromage][From: x]");
    EXPECT_EQ(d.getTerminatorSentinel(), "From someone");
    EXPECT_FALSE(d.isEndOfFile());
    EXPECT_EQ(h.recorded(), "[--b][Fromage][From: x]");
    EXPECT_EQ(drainDiagnostics(), "");
    EXPECT_EQ(h.restOfStream(), "after");
  }
  {
    partHarness h("SGk=\nFrom someone\n");
    base64MIMEdecoder d;
    h.attach(d, "b");
    EXPECT_EQ(decodedLines(d), "[Hi]");
    EXPECT_EQ(d.getTerminatorSentinel(), "From someone");
    EXPECT_EQ(drainDiagnostics(),
              "Unterminated MIME sentinel at end of message.\n");
  }
}

TEST(MIMEdecoder, boundaryIsReportedOnlyWithAnnotationD) {
  for (const char letter : {'p', 'd'}) {
    SCOPED_TRACE(letter);
    partHarness h("x\n--b--\n", letter);
    identityMIMEdecoder d;
    h.attach(d, "b");
    EXPECT_EQ(decodedLines(d), "[x]");
    EXPECT_EQ(drainDiagnostics(),
              letter == 'd' ? "Part boundary encountered: --b--\n" : "");
  }
}

TEST(MIMEdecoder, endOfStreamEndsThePartForGood) {
  partHarness h("last line without newline");
  quotedPrintableMIMEdecoder d;
  h.attach(d, "b");
  EXPECT_EQ(decodedLines(d), "[last line without newline]");
  EXPECT_TRUE(d.isEndOfFile());
  EXPECT_EQ(d.getTerminatorSentinel(), "");
  EXPECT_LT(d.getDecodedChar(), 0);
  EXPECT_FALSE(d.getNextEncodedLine());
  EXPECT_EQ(drainDiagnostics(), "");
}

// Decoded text with every kind of line end (Base64 of a\r\nb\n\rc\rd\n\ne).
TEST(MIMEdecoder, lineEndsPairUpIntoOneLine) {
  struct row {
    const char* base64;
    const char* want;
  };
  const row rows[] = {
      {"YQ0KYgoNYw1kCgpl", "[a][b][c][d][][e]"},
      {"eA0=", "[x]"},  // x\r: a line end at the end of the part
      {"", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.base64);
    partHarness h(std::string(r.base64) + "\n");
    base64MIMEdecoder d;
    h.attach(d);
    EXPECT_EQ(decodedLines(d), r.want);
    std::string line = "stale";
    EXPECT_FALSE(d.getDecodedLine(line));
    EXPECT_EQ(line, "");
  }
}

TEST(MIMEdecoder, identityHandsOutRawLinesOrTheirBytesRunTogether) {
  const std::string part = "a  \nb\r\n\n\xE9 c\n--b\n";
  {
    partHarness h(part);
    identityMIMEdecoder d;
    h.attach(d, "b");
    EXPECT_EQ(decodedLines(d), "[a  ][b\r][][\xE9 c]");
    EXPECT_EQ(d.getEncodedLineCount(), 4u);
  }
  {
    partHarness h(part);
    identityMIMEdecoder d;
    h.attach(d, "b");
    EXPECT_EQ(d.getDecodedChar(), 'a');
    // The rest of a line partly read comes out as a line of its own.
    std::string line;
    EXPECT_TRUE(d.getDecodedLine(line));
    EXPECT_EQ(line, "  ");
    EXPECT_EQ(decodedBytes(d), "b\r\xE9 c");
    EXPECT_EQ(d.getTerminatorSentinel(), "--b");
  }
}

TEST(MIMEdecoder, sinkRecordsThePartAndDeliversNothing) {
  partHarness h("GIF89a\n\nbinary\n--b\nnext\n");
  sinkMIMEdecoder d;
  h.attach(d, "b");
  std::string line;
  EXPECT_FALSE(d.getDecodedLine(line));
  EXPECT_EQ(h.recorded(), "[GIF89a][][binary]");
  EXPECT_EQ(d.getEncodedLineCount(), 3u);
  EXPECT_EQ(d.getTerminatorSentinel(), "--b");
  EXPECT_LT(d.getDecodedChar(), 0);
  EXPECT_EQ(h.restOfStream(), "next");
}

TEST(MIMEdecoder, setStartsAFreshPartButKeepsTheErrorCount) {
  partHarness h("S*GVsbG8=\n--b\nSGk=\n--b\n");
  base64MIMEdecoder d;
  h.attach(d, "b");
  EXPECT_EQ(d.getDecodedChar(), 'H');
  // Abandoned with "ello" undelivered: none of it leaks into the next part.
  EXPECT_EQ(h.restOfStream(), "--b");
  h.attach(d, "b");
  EXPECT_EQ(d.getTerminatorSentinel(), "");
  EXPECT_EQ(d.getEncodedLineCount(), 0u);
  EXPECT_EQ(decodedBytes(d), "Hi");
  EXPECT_EQ(d.getEncodedLineCount(), 1u);
  EXPECT_EQ(d.getDecodeErrors(), 1);
  d.resetDecodeErrors();
  EXPECT_EQ(d.getDecodeErrors(), 0);

  partHarness q("ab\n--b\ncd\n");
  quotedPrintableMIMEdecoder qp;
  q.attach(qp, "b");
  EXPECT_EQ(qp.getDecodedChar(), 'a');
  EXPECT_EQ(qp.getDecodedChar(), 'b');
  EXPECT_EQ(q.restOfStream(), "--b");
  q.attach(qp, "b");
  // The line feed owed to the abandoned line is not handed out here.
  EXPECT_EQ(decodedBytes(qp), "cd\n");
}

TEST(MIMEdecoder, dumpFileGetsTheDecodedBytes) {
  const std::string name = ::testing::TempDir() + "MIMEdecoderDump.bin";
  partHarness h("SGVs\nbG8=\n");
  base64MIMEdecoder d;
  h.attach(d);
  d.saveDecodedStream(name);
  std::ifstream in(name, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)),
                        std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "Hello");
  in.close();
  std::remove(name.c_str());
}

TEST(MIMEdecoder, dumpFileThatCannotBeCreatedIsReportedOnlyWithVerbose) {
  for (const bool loud : {false, true}) {
    SCOPED_TRACE(loud);
    settingGuard<bool> v(verbose, loud);
    partHarness h("SGk=\n");
    base64MIMEdecoder d;
    h.attach(d);
    cerrCapture err;
    d.saveDecodedStream(std::string("no/such/folder/dump"));
    EXPECT_EQ(err.text(),
              loud
                  ? "Cannot create MIMEdecoder dump file: no/such/folder/dump\n"
                  : "");
    // Nothing was consumed.
    EXPECT_EQ(decodedBytes(d), "Hi");
  }
}

// Damaged input of every kind: each decoder reaches the end of the part and
// hands out no more than the part could hold.
TEST(MIMEdecoder, damagedInputAlwaysEnds) {
  std::string part;
  unsigned state = 12345;
  for (unsigned i = 0; i < 20000; i++) {
    state = state * 1103515245u + 12345u;
    const unsigned r = (state >> 16) % 300;
    // Mostly bytes of every value, often "=" and line ends, some boundaries.
    if (r < 256) {
      part += static_cast<char>(r);
    } else if (r < 275) {
      part += '=';
    } else if (r < 295) {
      part += r % 2 ? "\r\n" : "\n";
    } else {
      part += "\n--";
    }
  }
  base64MIMEdecoder base64;
  quotedPrintableMIMEdecoder qp;
  identityMIMEdecoder identity;
  sinkMIMEdecoder sink;
  MIMEdecoder* const all[] = {&base64, &qp, &identity, &sink};
  for (MIMEdecoder* d : all) {
    SCOPED_TRACE(d->name());
    for (const char* sentinel : {"", "b"}) {
      partHarness h(part);
      h.attach(*d, sentinel);
      std::string line;
      std::size_t total = 0;
      unsigned calls = 0;
      while (d->getDecodedLine(line) && calls <= part.size()) {
        total += line.size();
        calls++;
      }
      EXPECT_LE(calls, part.size());
      EXPECT_LE(total, part.size());
      EXPECT_LT(d->getDecodedChar(), 0);
      drainDiagnostics();
    }
  }
}

}  // namespace
}  // namespace chaffsift
