#include "cli/rewriteLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/optionLoop.h"
#include "dictionary/dictionary.h"
#include "support/cerrCapture.h"
#include "support/scratchFolder.h"

namespace chaffsift {
namespace {

namespace fs = std::filesystem;

class rewriteLockTest : public scratchFolder {
 protected:
  void SetUp() override {
    scratchFolder::SetUp();
    home = fs::current_path();
    fs::current_path(folder);
    dict.include(dictionaryWord("word", 1, 1, 0.5));
    std::string program = "chaffsift", option = "--write", file = "dict.bin";
    std::vector<char*> argv{program.data(), option.data(), file.data()};
    runOptions(3, argv.data());
    fs::copy_file("dict.bin", "good.bin");
    fs::create_symlink("dict.bin", "link.bin");
  }
  void TearDown() override {
    lockForRewrite({});
    fs::current_path(home);
    scratchFolder::TearDown();
  }
  // Runs the command line (words split at blanks) and says whether the
  // run left dict.bin's lock file behind.
  bool locks(const std::string& commandLine) {
    fs::remove("dict.bin.chaffsift-lock");
    // A row may have written CSV into it.
    fs::copy_file("good.bin", "dict.bin", fs::copy_options::overwrite_existing);
    std::vector<std::string> words{"chaffsift"};
    for (std::size_t start = 0; start < commandLine.size();) {
      std::size_t end = commandLine.find(' ', start);
      end = end == std::string::npos ? commandLine.size() : end;
      words.push_back(commandLine.substr(start, end - start));
      start = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& w : words) {
      argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const cerrCapture out(std::cout);
    const cerrCapture err;
    runOptions(static_cast<int>(words.size()), argv.data());
    return fs::exists("dict.bin.chaffsift-lock");
  }
  fs::path home;
};

// The scan reads the command line as the run does: abbreviations, "=",
// short options, links, and where the run stops.
TEST_F(rewriteLockTest, onlyRunsThatReadAndLaterWriteTheSameFileLock) {
  struct row {
    const char* commandLine;
    bool wantLock;
  };
  const row rows[] = {
      {"--read dict.bin --write dict.bin", true},
      {"--r=dict.bin --wr dict.bin", true},
      {"-r dict.bin --csvwrite dict.bin", true},
      {"--csvwrite x.csv --csvread x.csv --read dict.bin --write link.bin",
       true},
      {"--read link.bin --write dict.bin", true},
      {"--read dict.bin", false},
      {"--read dict.bin --list --statistics", false},
      {"--read dict.bin --write other.bin", false},
      {"--write dict.bin --read dict.bin", false},
      {"--read dict.bin --help --write dict.bin", false},
      {"--read dict.bin --version --write dict.bin", false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(locks(r.commandLine), r.wantLock) << r.commandLine;
  }
}

// While a run holds the lock, another process cannot take it.
TEST_F(rewriteLockTest, theLockIsExclusive) {
  lockForRewrite({"link.bin"});
  const int fd = open("dict.bin.chaffsift-lock", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << "the lock was free";
  close(fd);
}

}  // namespace
}  // namespace chaffsift
