// A whole file mapped read-only into memory: its pages are shared through
// the page cache with every other process that maps or reads the file, so
// many concurrent readers hold one copy. Also reads pieces of the same file
// by position, and tells which file it is.
#ifndef CHAFFSIFT_PLATFORM_MAPPEDFILE_H
#define CHAFFSIFT_PLATFORM_MAPPEDFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fileBinding.h"

namespace chaffsift {

class mappedFile {
 public:
  // Which file, as far as its status shows: a file replaced by a rename, or
  // changed by a write, shows another identity; so does one whose status
  // was changed (its modification time set back), by its change time.
  struct identity {
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t modifiedSeconds = 0;
    std::uint64_t modifiedNanoseconds = 0;
    std::uint64_t changedSeconds = 0;
    std::uint64_t changedNanoseconds = 0;
    bool operator==(const identity&) const = default;
  };

  // Whether open follows a symbolic link at the name. A file the program
  // keeps beside another (an index file) is never a link when it wrote it,
  // so a link there is someone else's and is not followed.
  enum linkRule { FollowLink, RefuseLink };

  mappedFile() = default;
  mappedFile(const mappedFile&) = delete;
  mappedFile& operator=(const mappedFile&) = delete;
  ~mappedFile();

  // Maps the regular file name; false, with nothing mapped, when it cannot
  // be opened, is not a regular file, is empty or cannot be mapped. Never
  // waits: a pipe or a device is refused at once. kind names the file in
  // the message that ends the run should the file shrink under the mapping
  // ("Cannot read" kind name); it must outlive the call only.
  bool open(const std::string& name, const char* kind = "file",
            linkRule links = FollowLink);
  void close();
  const char* data() const { return bytes; }
  std::size_t size() const { return length; }
  const identity& id() const { return which; }
  // The binding of the file mapped, as a side file made for it keeps it.
  const fileBinding& binding() const { return bound; }
  // Copies n bytes from offset into to; false when the file has fewer.
  // A few scattered pieces cost less this way than through the mapping,
  // whose first touch of each page the system handles as a fault.
  bool readAt(std::size_t offset, char* to, std::size_t n) const;

  // The line that reports a fault at address, when it lies in a mapping
  // made by open: "Cannot read", the kind, the name and a newline; else
  // false. Only makes async-signal-safe calls, for a SIGBUS handler: a
  // mapped file cut short by another process faults where its pages are
  // gone.
  static bool faultLine(const void* address, const char*& line,
                        std::size_t& lineLength);

 private:
  int descriptor = -1;
  const char* bytes = nullptr;
  std::size_t length = 0;
  identity which;
  fileBinding bound;
  int faultSlot = -1;  // where faultLine finds the mapping, or -1
};

}  // namespace chaffsift

#endif
