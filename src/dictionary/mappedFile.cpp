#include "dictionary/mappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace chaffsift {

mappedFile::~mappedFile() {
  close();
}

bool mappedFile::open(const std::string& name) {
  close();
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat status {};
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
  return true;
}

void mappedFile::close() {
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
