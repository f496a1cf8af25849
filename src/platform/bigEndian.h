// Numbers in the program's binary files (dictionary records, the index
// file, the learned model): most significant byte first on every host,
// never the memory of an integer as the host lays it out.
#ifndef CHAFFSIFT_PLATFORM_BIGENDIAN_H
#define CHAFFSIFT_PLATFORM_BIGENDIAN_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace chaffsift {

// The low `bytes` bytes of value (at most 8) into out[0, bytes).
inline void encodeBigEndian(char* out, std::uint64_t value, std::size_t bytes) {
  // Whole 4- and 8-byte numbers, the most written (model tables, records),
  // put in order by the host's own rule and stored at once.
  if (bytes == 8) {
    if constexpr (std::endian::native == std::endian::little) {
      value = __builtin_bswap64(value);
    }
    std::memcpy(out, &value, 8);
    return;
  }
  if (bytes == 4) {
    auto half = static_cast<std::uint32_t>(value);
    if constexpr (std::endian::native == std::endian::little) {
      half = __builtin_bswap32(half);
    }
    std::memcpy(out, &half, 4);
    return;
  }
  for (std::size_t i = bytes; i > 0; i--, value >>= 8) {
    out[i - 1] = static_cast<char>(value & 0xFF);
  }
}

// The number in in[0, bytes), at most 8 bytes.
inline std::uint64_t decodeBigEndian(const char* in, std::size_t bytes) {
  // Whole 4- and 8-byte numbers, the most read (index buckets, journal
  // records), are loaded at once and put in order by the host's own rule.
  if (bytes == 8 || bytes == 4) {
    std::uint64_t value = 0;
    if (bytes == 8) {
      std::memcpy(&value, in, 8);
      return std::endian::native == std::endian::little
                 ? __builtin_bswap64(value)
                 : value;
    }
    std::uint32_t half = 0;
    std::memcpy(&half, in, 4);
    return std::endian::native == std::endian::little ? __builtin_bswap32(half)
                                                      : half;
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; i++) {
    value = (value << 8) | static_cast<unsigned char>(in[i]);
  }
  return value;
}

inline void appendBigEndian(std::string& out, std::uint64_t value,
                            std::size_t bytes) {
  out.resize(out.size() + bytes);
  encodeBigEndian(&out[out.size() - bytes], value, bytes);
}

}  // namespace chaffsift

#endif
