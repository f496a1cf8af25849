#include "cli/mappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chaffsift {

mappedFile::~mappedFile() {
  release();
}

bool mappedFile::open(const std::string& name) {
  release();
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  if (size > 0) {
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) {
      close(fd);
      return false;
    }
    bytes = static_cast<char*>(at);
  }
  length = size;
  close(fd);
  return true;
}

void mappedFile::moveTo(mappedFile& other) {
  other.release();
  other.bytes = bytes;
  other.length = length;
  bytes = nullptr;
  length = 0;
}

void mappedFile::release() {
  if (bytes != nullptr) {
    munmap(bytes, length);
  }
  bytes = nullptr;
  length = 0;
}

}  // namespace chaffsift
