#include "application/applicationStringParser.h"

#include <gtest/gtest.h>

#include <string>

#include "flashTestSupport.h"

namespace chaffsift {
namespace {

class bareParser : public applicationStringParser {
 public:
  std::string name() const override { return "bare"; }
  bool nextString(std::string&) override { return false; }
};
using parserFromBytes = test::fromBytes<bareParser>;

TEST(applicationStringParser, get8nStopsAtTheEndAndLeavesTheRestAlone) {
  parserFromBytes p("abc");
  unsigned char buffer[10];
  for (unsigned char& b : buffer) {
    b = 0x11;
  }
  p.get8n(buffer, 10);
  EXPECT_EQ(std::string(buffer, buffer + 10),
            std::string("abc\xFF") + std::string(6, '\x11'));
  EXPECT_TRUE(p.isEOF());
}

TEST(applicationStringParser, endOfDataIsNotAnError) {
  parserFromBytes p("a");
  EXPECT_TRUE(p.isOK());
  p.get8();
  EXPECT_TRUE(p.isOK());
  EXPECT_EQ(p.get8(), 0xFF);
  EXPECT_TRUE(p.isEOF());
  EXPECT_FALSE(p.isError());
  EXPECT_FALSE(p.isOK());
}

}  // namespace
}  // namespace chaffsift
