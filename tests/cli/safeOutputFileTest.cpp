#include "cli/safeOutputFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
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
  // Every file in the folder in byte order, so a left-over temporary file
  // shows.
  std::string listing(const fs::path& where = {}) const {
    std::set<std::string> sorted;
    for (const auto& entry :
         fs::directory_iterator(where.empty() ? folder : where)) {
      sorted.insert(entry.path().filename().string());
    }
    std::string names;
    for (const std::string& name : sorted) {
      names += name + " ";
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

TEST_F(safeOutputFileTest, largeWriteArrivesWhole) {
  std::string text;
  for (int i = 0; i < 200000; i++) {
    text += "line " + std::to_string(i) + '\n';
  }
  safeOutputFile out(target);
  ASSERT_TRUE(out.open(std::ios::binary));
  out.stream() << text;
  EXPECT_TRUE(out.commit());
  EXPECT_EQ(fileText(target), text);
}

// The file a link names is replaced and every link stays a link: one link,
// a chain of two, relative and absolute, and a link whose file is missing.
TEST_F(safeOutputFileTest, symbolicLinksAreFollowedAndKept) {
  fs::create_directories(folder / "real");
  std::ofstream(folder / "real" / "dict") << "old contents";
  struct row {
    const char* link;
    std::string pointsTo;
    const char* file;  // relative to the folder
  };
  const row rows[] = {
      {"relative", "real/dict", "real/dict"},
      {"absolute", (folder / "real" / "dict").string(), "real/dict"},
      {"chain", "relative", "real/dict"},
      {"dangling", "real/missing", "real/missing"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.link);
    fs::create_symlink(r.pointsTo, folder / r.link);
    safeOutputFile out((folder / r.link).string());
    ASSERT_TRUE(out.open(std::ios::binary));
    out.stream() << "written through " << r.link;
    EXPECT_TRUE(out.commit());
    EXPECT_TRUE(fs::is_symlink(folder / r.link));
    EXPECT_EQ(fs::read_symlink(folder / r.link), r.pointsTo);
    EXPECT_EQ(fileText(folder / r.file),
              std::string("written through ") + r.link);
  }
  EXPECT_EQ(listing(), "absolute chain dangling dict.bin real relative ")
      << "nothing else, no temporary file";
  EXPECT_EQ(listing(folder / "real"), "dict missing ");
}

// Whoever may write the folder can replace the temporary file's name by a
// link to another file while the write goes on. A helper process does so
// as fast as it can; the write must never land in the other file.
TEST_F(safeOutputFileTest, temporaryNameSwappedForALinkWritesNothingElsewhere) {
  const fs::path victim = folder / "victim";
  std::ofstream(victim) << "victim contents";
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    for (;;) {
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("dict.bin.tmp")) {
          fs::remove(entry.path(), ignored);
          fs::create_symlink(victim, entry.path(), ignored);
        }
      }
    }
  }
  const std::string text(64 * 1024, 'n');
  int committed = 0;
  for (int i = 0; i < 300; i++) {
    safeOutputFile out(target);
    if (!out.open(std::ios::binary)) {
      continue;
    }
    out.stream() << text;
    committed += out.commit() ? 1 : 0;
    // When the helper's link reached the target's name between the check
    // and the rename, the target is now that link, as if the helper had
    // put it there itself, which it may; a later write would rightly
    // follow it. Start again from a plain file.
    if (fs::is_symlink(target)) {
      fs::remove(target);
      std::ofstream(target) << "old contents";
    }
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(fileText(victim), "victim contents");
  EXPECT_GT(committed, 0);
}

// Opens a write, puts some bytes in it and is ended by the signal.
[[noreturn]] void killedMidWrite(const std::string& target, int sig) {
  safeOutputFile out(target);
  if (!out.open(std::ios::binary)) {
    std::exit(2);
  }
  out.stream() << std::string(100000, 'x');
  out.stream().flush();
  raise(sig);
  std::exit(3);
}

using safeOutputFileDeathTest = safeOutputFileTest;

TEST_F(safeOutputFileDeathTest, terminationSignalsRemoveTheTemporaryFile) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(killedMidWrite(target, sig), ::testing::KilledBySignal(sig),
                "");
    EXPECT_EQ(fileText(target), "old contents");
    EXPECT_EQ(listing(), "dict.bin ");
  }
}

// After the write the handlers are gone: the signal acts as before.
TEST_F(safeOutputFileDeathTest, handlersLastOnlyAsLongAsTheWrite) {
  std::signal(SIGHUP, SIG_IGN);
  {
    safeOutputFile out(target);
    ASSERT_TRUE(out.open(std::ios::binary));
    out.stream() << "new";
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(std::signal(SIGHUP, SIG_DFL), SIG_IGN)
      << "an ignored signal stays ignored";
  EXPECT_EQ(fileText(target), "new");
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

TEST_F(safeOutputFileDeathTest, failedWriteKeepsTheOldFile) {
  EXPECT_EXIT(writeWithSizeLimit(target), ::testing::ExitedWithCode(1),
              "^Cannot write dictionary file .*dict.bin\n$");
  EXPECT_EQ(fileText(target), "old contents");
  EXPECT_EQ(listing(), "dict.bin ");
}

}  // namespace
}  // namespace chaffsift
