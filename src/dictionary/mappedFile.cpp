#include "dictionary/mappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // The mapping keeps the file; the descriptor is no longer needed.
  ::close(fd);
  if (mapped == MAP_FAILED) {
    return false;
  }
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
  bytes = nullptr;
  length = 0;
  which = identity{};
}

}  // namespace chaffsift
