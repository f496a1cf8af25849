// CRC-32C (Castagnoli), the checksum of the parts of a learned model file.
// It is sure to catch any one to three flipped bits in a part of up to
// 256 MiB and any burst of up to 32, where a hash such as FNV-1a is not;
// stored files depend on every value, so it never changes.
#ifndef CHAFFSIFT_PLATFORM_CRC32C_H
#define CHAFFSIFT_PLATFORM_CRC32C_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace chaffsift {

// The checksum of the bytes; previous is the checksum of the bytes before
// them, 0 at the start.
// Uses the processor's CRC-32C instruction where there is one.
std::uint32_t crc32c(std::string_view bytes, std::uint32_t previous = 0);
// The checksum of each block of blockSize bytes in turn (the last one may
// be shorter), into sums: for a table checked a block at a time, whose
// blocks are summed four at once where the instruction allows.
void crc32cOfBlocks(std::string_view bytes, std::size_t blockSize,
                    std::uint32_t* sums);
// The same from tables alone, on any processor.
std::uint32_t crc32cByTables(std::string_view bytes,
                             std::uint32_t previous = 0);

}  // namespace chaffsift

#endif
