#include "cli/safeOutputFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/optionLoop.h"
#include "dictionary/dictionary.h"
#include "support/fileText.h"
#include "support/scratchFolder.h"

namespace chaffsift {
namespace {

namespace fs = std::filesystem;

class safeOutputFileTest : public scratchFolder {
 protected:
  void SetUp() override {
    scratchFolder::SetUp();
    target = (folder / "dict.bin").string();
    std::ofstream(target) << "old contents";
  }
  // Every file in the folder, so a left-over temporary file shows.
  std::string listing() const {
    std::string names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names += entry.path().filename().string() + " ";
    }
    return names;
  }
  std::string target;
};

TEST_F(safeOutputFileTest, commitReplacesTheTargetWhole) {
  safeOutputFile out(target);
  ASSERT_TRUE(out.open(std::ios::binary));
  out.stream() << "new contents";
  EXPECT_EQ(fileText(target), "old contents") << "untouched until commit";
  EXPECT_TRUE(out.commit());
  EXPECT_EQ(fileText(target), "new contents");
  EXPECT_EQ(listing(), "dict.bin ");
}

TEST_F(safeOutputFileTest, abandonedFileLeavesNothingBehind) {
  {
    safeOutputFile out(target);
    ASSERT_TRUE(out.open(std::ios::binary));
    out.stream() << "never committed";
  }
  EXPECT_EQ(fileText(target), "old contents");
  EXPECT_EQ(listing(), "dict.bin ");
}

TEST_F(safeOutputFileTest, missingFolderCannotBeCreated) {
  safeOutputFile out((folder / "no" / "such" / "file").string());
  EXPECT_FALSE(out.open(std::ios::binary));
}

TEST_F(safeOutputFileTest, deviceIsWrittenDirectlyAndItsFailureSeen) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  safeOutputFile out("/dev/full");
  ASSERT_TRUE(out.open(std::ios::binary));
  out.stream() << "cannot fit";
  EXPECT_FALSE(out.commit());
}

// Runs --write of a dictionary of some 20000 bytes with a file size limit
// of 4096 bytes, which stops the temporary file half-way, as a full disk
// would. The limit leaves room for the captured error message.
[[noreturn]] void writeWithSizeLimit(std::string target) {
  for (int i = 0; i < 1000; i++) {
    dict.include(dictionaryWord("word" + std::to_string(i), 1, 1, 0.5));
  }
  // As a shell starts the program: the run itself must keep the limit
  // from killing it.
  std::signal(SIGXFSZ, SIG_DFL);
  const rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string program = "chaffsift", option = "--write";
  std::vector<char*> argv{program.data(), option.data(), target.data(),
                          nullptr};
  std::exit(runOptions(3, argv.data()));
}

using safeOutputFileDeathTest = safeOutputFileTest;

TEST_F(safeOutputFileDeathTest, failedWriteKeepsTheOldFile) {
  EXPECT_EXIT(writeWithSizeLimit(target), ::testing::ExitedWithCode(1),
              "^Cannot write dictionary file .*dict.bin\n$");
  EXPECT_EQ(fileText(target), "old contents");
  EXPECT_EQ(listing(), "dict.bin ");
}

}  // namespace
}  // namespace chaffsift
