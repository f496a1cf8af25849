// A file's bytes mapped read-only into memory, for a reader that probes a
// few places of a large file (the learned model's weight table) without
// reading it all. The mapping lasts as long as the object.
#ifndef CHAFFSIFT_CLI_MAPPEDFILE_H
#define CHAFFSIFT_CLI_MAPPEDFILE_H

#include <cstddef>
#include <string>

namespace chaffsift {

class mappedFile {
 public:
  mappedFile() = default;
  mappedFile(const mappedFile&) = delete;
  mappedFile& operator=(const mappedFile&) = delete;
  ~mappedFile();

  // Maps the named regular file; false, with nothing mapped, when it cannot
  // be opened or is not a regular file. An empty file maps to no bytes.
  bool open(const std::string& name);
  // Hands the mapping over to other, which releases its own.
  void moveTo(mappedFile& other);
  const char* data() const { return bytes; }
  std::size_t size() const { return length; }

 private:
  void release();

  char* bytes = nullptr;
  std::size_t length = 0;
};

}  // namespace chaffsift

#endif
