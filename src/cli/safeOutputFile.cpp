#include "cli/safeOutputFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace chaffsift {

namespace {

// The permissions a newly created file would get: those of the file it
// replaces, or 0666 less the umask.
mode_t permissionsFor(const std::string& target) {
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    return info.st_mode & 07777;
  }
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

safeOutputFile::safeOutputFile(std::string targetName)
    : target(std::move(targetName)) {}

safeOutputFile::~safeOutputFile() {
  discard();
}

bool safeOutputFile::open(std::ios::openmode mode) {
  struct stat info;
  if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    file.open(target, mode | std::ios::out | std::ios::trunc);
    return static_cast<bool>(file);
  }
  std::vector<char> name(target.begin(), target.end());
  const char suffix[] = ".tmpXXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    return false;
  }
  temporary = name.data();
  const bool ready = fchmod(fd, permissionsFor(target)) == 0;
  close(fd);
  if (ready) {
    file.open(temporary, mode | std::ios::out | std::ios::trunc);
  }
  if (!ready || !file) {
    discard();
    return false;
  }
  return true;
}

bool safeOutputFile::commit() {
  file.flush();
  const bool written = file.good();
  file.close();
  if (!written || file.fail()) {
    discard();
    return false;
  }
  if (temporary.empty()) {
    return true;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    discard();
    return false;
  }
  temporary.clear();
  return true;
}

void safeOutputFile::discard() {
  if (file.is_open()) {
    file.close();
  }
  if (!temporary.empty()) {
    std::remove(temporary.c_str());
    temporary.clear();
  }
}

}  // namespace chaffsift
