// What tells one version of a file from another without reading it: its
// device, inode, size and modification time. A side file that extends a
// store (its training record, its journal) keeps the binding of the store
// it was made for, so that once something else rewrites the store the side
// file no longer matches and is left unread.
#ifndef CHAFFSIFT_PLATFORM_FILEBINDING_H
#define CHAFFSIFT_PLATFORM_FILEBINDING_H

#include <cstdint>
#include <string>
#include <string_view>

struct stat;

namespace chaffsift {

struct fileBinding {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::uint64_t modifiedNanoseconds = 0;

  static constexpr std::size_t encodedSize = 32;

  bool operator==(const fileBinding&) const = default;
  // The four numbers, most significant byte first.
  void appendTo(std::string& out) const;
  // From encodedSize bytes at in.
  static fileBinding decode(const char* in);
  // The binding of the file the name leads to (links followed); false when
  // it cannot be looked at.
  static bool of(const std::string& name, fileBinding& binding);
  // The binding of the file of this status.
  static fileBinding of(const struct stat& info);
};

}  // namespace chaffsift

#endif
