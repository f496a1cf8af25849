// Bytes that several readers share without copying, kept alive by whoever
// owns them: a string, or a file mapped read-only whose pages are the
// system's cached ones (reading a file into fresh memory would fault in
// and copy every page of it).
#ifndef CHAFFSIFT_PLATFORM_SHAREDBYTES_H
#define CHAFFSIFT_PLATFORM_SHAREDBYTES_H

#include <memory>
#include <string>
#include <string_view>

namespace chaffsift {

struct sharedBytes {
  std::shared_ptr<const void> owner;
  std::string_view bytes;

  static sharedBytes of(std::string text);
  // The regular file of that name, mapped; empty when it is missing,
  // empty, a link or anything else not a regular file (which is not
  // opened). Only for a file that is never cut short in place: a mapped
  // page past a new end would end the run.
  static sharedBytes mapped(const std::string& name, const char* kind);
};

}  // namespace chaffsift

#endif
