#include "platform/mappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace chaffsift {

namespace {

// The mappings a SIGBUS handler may meet, each with the line that reports
// it, composed beforehand: the handler can neither allocate nor format. A
// slot is filled while unused and published last, and unpublished before
// its mapping goes, so the handler reads only whole slots. A mapping beyond
// the last slot is not reported; its fault ends the run as before.
struct faultEntry {
  std::atomic<bool> used{false};
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  char line[PATH_MAX + 64] = {};
  std::size_t lineLength = 0;
};
static_assert(std::atomic<bool>::is_always_lock_free,
              "read from a signal handler");
faultEntry faultEntries[16];
// Among threads that open and close mappings; the handler takes no lock.
std::mutex faultEntriesLock;

int publishFault(const void* start, std::size_t size, const char* kind,
                 const std::string& name) {
  static constexpr char prefix[] = "Cannot read ";
  const std::size_t kindLength = std::strlen(kind);
  const std::size_t lineLength =
      sizeof prefix - 1 + kindLength + 1 + name.size() + 1;
  const std::lock_guard<std::mutex> hold(faultEntriesLock);
  for (std::size_t i = 0; i < std::size(faultEntries); i++) {
    faultEntry& slot = faultEntries[i];
    if (slot.used.load(std::memory_order_relaxed)) {
      continue;
    }
    if (lineLength > sizeof slot.line) {
      return -1;
    }
    char* p = slot.line;
    p = std::copy_n(prefix, sizeof prefix - 1, p);
    p = std::copy_n(kind, kindLength, p);
    *p++ = ' ';
    p = std::copy_n(name.data(), name.size(), p);
    *p = '\n';
    slot.lineLength = lineLength;
    slot.start = reinterpret_cast<std::uintptr_t>(start);
    // The fault may come anywhere in the last page.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    slot.end = slot.start + (size + page - 1) / page * page;
    slot.used.store(true, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void withdrawFault(int i) {
  if (i >= 0) {
    faultEntries[i].used.store(false, std::memory_order_release);
  }
}

}  // namespace

bool mappedFile::faultLine(const void* address, const char*& line,
                           std::size_t& lineLength) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  for (const faultEntry& slot : faultEntries) {
    if (slot.used.load(std::memory_order_acquire) && at >= slot.start &&
        at < slot.end) {
      line = slot.line;
      lineLength = slot.lineLength;
      return true;
    }
  }
  return false;
}

mappedFile::~mappedFile() {
  close();
}

bool mappedFile::open(const std::string& name, const char* kind,
                      linkRule links) {
  close();
  // A pipe is not even opened: that could let its writer go on and then
  // lose its reader, which the caller may be about to be.
  struct stat status {};
  const int found = links == RefuseLink ? lstat(name.c_str(), &status)
                                        : stat(name.c_str(), &status);
  if (found != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  // Should the name change meanwhile, opening a pipe without O_NONBLOCK
  // would wait for a writer, perhaps for ever; a regular file reads the
  // same either way.
  const int fd =
      ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK |
                               (links == RefuseLink ? O_NOFOLLOW : 0));
  if (fd < 0) {
    return false;
  }
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size <= 0) {
    ::close(fd);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(status.st_size);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  // Kept for readAt: it reads the same file as the mapping, even once
  // another has taken its name.
  descriptor = fd;
  bytes = static_cast<const char*>(mapped);
  length = size;
  which.size = size;
  which.device = static_cast<std::uint64_t>(status.st_dev);
  which.inode = static_cast<std::uint64_t>(status.st_ino);
  which.modifiedSeconds = static_cast<std::uint64_t>(status.st_mtim.tv_sec);
  which.modifiedNanoseconds =
      static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
  which.changedSeconds = static_cast<std::uint64_t>(status.st_ctim.tv_sec);
  which.changedNanoseconds = static_cast<std::uint64_t>(status.st_ctim.tv_nsec);
  bound = fileBinding::of(status);
  faultSlot = publishFault(bytes, length, kind, name);
  return true;
}

void mappedFile::close() {
  withdrawFault(faultSlot);
  faultSlot = -1;
  if (bytes != nullptr) {
    munmap(const_cast<char*>(bytes), length);
  }
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  descriptor = -1;
  bytes = nullptr;
  length = 0;
  which = identity{};
}

bool mappedFile::readAt(std::size_t offset, char* to, std::size_t n) const {
  if (descriptor < 0 || offset > length || n > length - offset) {
    return false;
  }
  while (n > 0) {
    const ssize_t got = pread(descriptor, to, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    to += got;
    offset += static_cast<std::size_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace chaffsift
