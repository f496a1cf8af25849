#include "platform/safeOutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <utility>

namespace chaffsift {

namespace {

// The permission bits of the file written over name: those of the regular
// file it replaces (links not followed: the caller has resolved them where
// it means to), else newFile less the umask, which may only take bits away.
// Set-user-ID, set-group-ID and sticky bits are never passed on.
mode_t permissionsFor(const std::string& name, mode_t newFile) {
  struct stat info;
  if (lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    return info.st_mode & 0777;
  }
  const mode_t mask = umask(0);
  umask(mask);
  return newFile & 0777 & ~mask;
}

// A rewrite keeps the owner and group of the regular file it replaces, so
// that root training a user's store leaves it the user's (private stores
// would otherwise lock their owner out). Only root can give the owner; a
// member of the file's group can still give the group. Where neither can be
// given the new file stays the writer's, as a new file would be.
void keepOwner(const std::string& name, int fd, const struct stat& created) {
  struct stat info;
  if (lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_uid == created.st_uid && info.st_gid == created.st_gid)) {
    return;
  }
  if (fchown(fd, info.st_uid, info.st_gid) != 0 &&
      info.st_gid != created.st_gid &&
      fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    return;  // the new file stays the writer's
  }
}

// The file a name finally refers to: symbolic links followed one by one
// (a relative one from the folder that holds it), up to the kernel's limit
// of 40. The target need not exist yet.
std::string followLinks(std::string name) {
  for (int i = 0; i < 40; i++) {
    struct stat info;
    if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return name;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(name.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) {
      return name;
    }
    std::string next(link, static_cast<std::size_t>(n));
    const std::size_t slash = name.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) {
      next = name.substr(0, slash + 1) + next;
    }
    name = std::move(next);
  }
  return name;
}

// Makes the rename itself durable; a file system that cannot sync a
// folder refuses quietly, and the new file is in place all the same.
void syncFolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : name.substr(0, slash);
  const int folderFd =
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
}

// The temporary file a termination signal removes. The handler may only
// make async-signal-safe calls, so the name waits in a fixed buffer.
const int cleanedSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction savedActions[std::size(cleanedSignals)];
char pendingName[PATH_MAX];
volatile std::sig_atomic_t namePending = 0;
bool handlersInstalled = false;

extern "C" void removePendingAndDie(int sig) {
  safeOutputFile::removePendingTemporary();
  // SA_RESETHAND has restored the default action; the signal raised again
  // takes effect as the handler returns, so the run ends as it would have.
  raise(sig);
}

sigset_t blockCleanedSignals() {
  sigset_t block, saved;
  sigemptyset(&block);
  for (int sig : cleanedSignals) {
    sigaddset(&block, sig);
  }
  sigprocmask(SIG_BLOCK, &block, &saved);
  return saved;
}

void restoreSignalMask(const sigset_t& saved) {
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// Called with the signals blocked. A signal the run ignores (nohup) stays
// ignored.
void watchTemporary(const std::string& name) {
  if (name.size() >= sizeof pendingName) {
    return;
  }
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  namePending = 1;
  struct sigaction action {};
  action.sa_handler = removePendingAndDie;
  action.sa_flags = static_cast<int>(SA_RESETHAND);  // an unsigned macro
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(cleanedSignals); i++) {
    sigaction(cleanedSignals[i], nullptr, &savedActions[i]);
    if (savedActions[i].sa_handler != SIG_IGN) {
      sigaction(cleanedSignals[i], &action, nullptr);
    }
  }
  handlersInstalled = true;
}

// Called with the signals blocked.
void unwatchTemporary() {
  namePending = 0;
  if (!handlersInstalled) {
    return;
  }
  for (std::size_t i = 0; i < std::size(cleanedSignals); i++) {
    sigaction(cleanedSignals[i], &savedActions[i], nullptr);
  }
  handlersInstalled = false;
}

}  // namespace

safeOutputFile::safeOutputFile(std::string targetName, targetKind targetIs)
    : target(std::move(targetName)), kind(targetIs), out(&buffer) {}

safeOutputFile::~safeOutputFile() {
  discard();
}

void safeOutputFile::removePendingTemporary() {
  if (namePending != 0) {
    unlink(pendingName);
  }
}

bool safeOutputFile::writeSideFile(const std::string& name,
                                   std::string_view bytes,
                                   mode_t newFilePermissions, bool durable) {
  safeOutputFile out(name, SideFile);
  if (!out.open(newFilePermissions)) {
    return false;
  }
  out.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.commit(durable);
}

bool safeOutputFile::open(mode_t newFilePermissions) {
  if (kind == SideFile) {
    replaced = target;
  } else {
    struct stat info;
    const bool exists = stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
      fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) {
        return false;
      }
      buffer.attach(fd);
      return true;
    }
    // The kernel resolves an existing file's links (also those under /proc
    // that name no path); a link to a file not yet there is followed here.
    char* real = exists ? realpath(target.c_str(), nullptr) : nullptr;
    replaced = real != nullptr ? real : followLinks(target);
    free(real);
  }
  std::string name = replaced + ".tmpXXXXXX";
  const sigset_t mask = blockCleanedSignals();
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    temporary = name;
    watchTemporary(temporary);
  }
  restoreSignalMask(mask);
  if (fd < 0) {
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    discard();
    return false;
  }
  keepOwner(replaced, fd, info);
  if (fchmod(fd, permissionsFor(replaced, newFilePermissions)) != 0) {
    discard();
    return false;
  }
  device = info.st_dev;
  inode = info.st_ino;
  buffer.attach(fd);
  return true;
}

bool safeOutputFile::commit(bool durable) {
  if (fd < 0) {
    return false;
  }
  out.flush();
  bool written = out.good() && !buffer.failed();
  // A device such as /dev/full cannot be synced; only the file is.
  if (written && durable && !temporary.empty()) {
    written = fsync(fd) == 0;
  }
  if (close(fd) != 0) {
    written = false;
  }
  fd = -1;
  if (!written) {
    discard();
    return false;
  }
  if (temporary.empty()) {
    return true;
  }
  // Whoever may write the folder may have put something else under the
  // temporary name; that is not renamed over the target, nor removed.
  struct stat info;
  if (lstat(temporary.c_str(), &info) != 0 || info.st_dev != device ||
      info.st_ino != inode) {
    temporary.clear();
    discard();
    return false;
  }
  const sigset_t mask = blockCleanedSignals();
  const bool renamed = rename(temporary.c_str(), replaced.c_str()) == 0;
  if (renamed) {
    temporary.clear();
    unwatchTemporary();
  }
  restoreSignalMask(mask);
  if (!renamed) {
    discard();
    return false;
  }
  if (durable) {
    syncFolderOf(replaced);
  }
  return true;
}

void safeOutputFile::discard() {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
  const sigset_t mask = blockCleanedSignals();
  if (!temporary.empty()) {
    unlink(temporary.c_str());
    temporary.clear();
  }
  unwatchTemporary();
  restoreSignalMask(mask);
}

}  // namespace chaffsift
