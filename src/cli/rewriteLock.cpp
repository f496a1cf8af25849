#include "cli/rewriteLock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <set>

namespace chaffsift {

namespace {

// Descriptors of the lock files held; closing one releases its lock.
std::vector<int> heldLocks;

}  // namespace

std::string lockFileName(const std::string& realPath) {
  return realPath + ".chaffsift-lock";
}

void lockForRewrite(const std::vector<std::string>& files) {
  for (int fd : heldLocks) {
    close(fd);
  }
  heldLocks.clear();
  std::set<std::string> realPaths;
  for (const std::string& file : files) {
    char* real = realpath(file.c_str(), nullptr);
    if (real != nullptr) {
      realPaths.insert(real);
      free(real);
    }
  }
  for (const std::string& path : realPaths) {
    const std::string name = lockFileName(path);
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Another user's lock file can still be locked through a read.
      fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
      continue;
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    heldLocks.push_back(fd);
  }
}

}  // namespace chaffsift
