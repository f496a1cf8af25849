// Memory for big buffers (a dictionary file's records, an index file being
// made), on large pages where the system gives them: every fresh 4 KiB page
// costs a fault when first touched, a large page one fault for 512 of them.
#ifndef CHAFFSIFT_DICTIONARY_LARGEBLOCK_H
#define CHAFFSIFT_DICTIONARY_LARGEBLOCK_H

#include <cstddef>
#include <memory>

namespace chaffsift {

struct largeBlockRelease {
  void operator()(char* bytes) const;
};
using largeBlock = std::unique_ptr<char[], largeBlockRelease>;

// At least size bytes (one, for 0); null when memory is exhausted.
largeBlock allocateLargeBlock(std::size_t size);
// Asks for large pages on a big region not touched yet; only a hint.
void preferLargePages(void* start, std::size_t length);

}  // namespace chaffsift

#endif
