#include "platform/fileBinding.h"

#include <sys/stat.h>

#include "platform/bigEndian.h"

namespace chaffsift {

void fileBinding::appendTo(std::string& out) const {
  appendBigEndian(out, device, 8);
  appendBigEndian(out, inode, 8);
  appendBigEndian(out, size, 8);
  appendBigEndian(out, modifiedNanoseconds, 8);
}

fileBinding fileBinding::decode(const char* in) {
  fileBinding b;
  b.device = decodeBigEndian(in, 8);
  b.inode = decodeBigEndian(in + 8, 8);
  b.size = decodeBigEndian(in + 16, 8);
  b.modifiedNanoseconds = decodeBigEndian(in + 24, 8);
  return b;
}

bool fileBinding::of(const std::string& name, fileBinding& binding) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) {
    return false;
  }
  binding = of(info);
  return true;
}

fileBinding fileBinding::of(const struct stat& info) {
  fileBinding binding;
  binding.device = static_cast<std::uint64_t>(info.st_dev);
  binding.inode = static_cast<std::uint64_t>(info.st_ino);
  binding.size = static_cast<std::uint64_t>(info.st_size);
  binding.modifiedNanoseconds =
      static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
      static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  return binding;
}

}  // namespace chaffsift
