#include "platform/crc32c.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <nmmintrin.h>
#endif

namespace chaffsift {

namespace {

// Slicing by 8 bytes reads several bytes a cycle. The tables are made at
// compile time; bytes are taken one by one, so every host agrees.
using crcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr crcTables makeCrcTables() {
  crcTables t{};
  for (std::uint32_t i = 0; i < 256; i++) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; bit++) {
      c = (c >> 1) ^ ((c & 1) != 0 ? 0x82F63B78U : 0);
    }
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < t.size(); k++) {
    for (std::size_t i = 0; i < 256; i++) {
      t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
  }
  return t;
}

constexpr crcTables crc = makeCrcTables();

#if defined(__x86_64__)
// The processor's own CRC-32C instruction, where it has one (SSE 4.2):
// the same polynomial, several times faster than the tables, which count
// when a model of megabytes is checked for every message classified.
// Long parts are summed in rounds of three strides side by side, each from
// its own register, then joined: the register after a stride of zero
// bytes is a linear map of the register before, kept as the images of its
// 32 bits.
constexpr std::size_t stride = 8192;

constexpr std::uint32_t timesMap(const std::array<std::uint32_t, 32>& map,
                                 std::uint32_t v) {
  std::uint32_t out = 0;
  for (std::size_t bit = 0; v != 0; bit++, v >>= 1) {
    out ^= (v & 1) != 0 ? map[bit] : 0;
  }
  return out;
}

// Made at compile time: the map of one zero byte, from the tables, squared
// until it spans the stride (a power of two). Made at run time, a zero
// word at a time through the instruction, it cost every process that
// checks a journal of some kilobytes 30,000 instructions of three cycles
// each, one after another.
constexpr std::array<std::uint32_t, 32> makeStrideMap() {
  static_assert((stride & (stride - 1)) == 0);
  std::array<std::uint32_t, 32> map{};
  for (std::size_t bit = 0; bit < 32; bit++) {
    const std::uint32_t reg = std::uint32_t{1} << bit;
    map[bit] = crc[0][reg & 0xFF] ^ (reg >> 8);
  }
  for (std::size_t span = 1; span < stride; span *= 2) {
    std::array<std::uint32_t, 32> twice{};
    for (std::size_t bit = 0; bit < 32; bit++) {
      twice[bit] = timesMap(map, map[bit]);
    }
    map = twice;
  }
  return map;
}

constexpr std::array<std::uint32_t, 32> strideMap = makeStrideMap();

__attribute__((target("sse4.2"))) std::uint32_t crc32cByInstruction(
    const unsigned char* p, std::size_t n, std::uint32_t c) {
  // The instruction takes three cycles to give its result and can start
  // one every cycle: three strides at once go three times as fast.
  if (n >= 3 * stride) {
    const std::array<std::uint32_t, 32>& map = strideMap;
    for (; n >= 3 * stride; n -= 3 * stride, p += 3 * stride) {
      std::uint64_t a = c;
      std::uint64_t b = 0;
      std::uint64_t d = 0;
      for (std::size_t i = 0; i < stride; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::uint64_t z;
        std::memcpy(&x, p + i, 8);
        std::memcpy(&y, p + stride + i, 8);
        std::memcpy(&z, p + 2 * stride + i, 8);
        a = _mm_crc32_u64(a, x);
        b = _mm_crc32_u64(b, y);
        d = _mm_crc32_u64(d, z);
      }
      c = timesMap(map, timesMap(map, static_cast<std::uint32_t>(a)) ^
                            static_cast<std::uint32_t>(b)) ^
          static_cast<std::uint32_t>(d);
    }
  }
  std::uint64_t wide = c;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, p, 8);  // little-endian: the bytes in their order
    wide = _mm_crc32_u64(wide, eight);
  }
  auto narrow = static_cast<std::uint32_t>(wide);
  for (; n > 0; n--, p++) {
    narrow = _mm_crc32_u8(narrow, *p);
  }
  return narrow;
}

// Four blocks of n bytes (a multiple of 8) at once, each from its own
// register: the instruction's three cycles of latency are spent on the
// others.
__attribute__((target("sse4.2"))) void crc32cOfFourBlocks(
    const unsigned char* p, std::size_t n, std::uint32_t* sums) {
  std::uint64_t c[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  for (std::size_t i = 0; i < n; i += 8) {
    for (std::size_t b = 0; b < 4; b++) {
      std::uint64_t eight;
      std::memcpy(&eight, p + b * n + i, 8);
      c[b] = _mm_crc32_u64(c[b], eight);
    }
  }
  for (std::size_t b = 0; b < 4; b++) {
    sums[b] = ~static_cast<std::uint32_t>(c[b]);
  }
}

bool haveCrcInstruction() {
  // Asked once, of the processor itself: the compiler's own feature check
  // would link a start-up routine that asks the processor a dozen
  // questions in every process, each of which a hypervisor may take
  // microseconds to answer.
  static const bool have = [] {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 &&
           (ecx & bit_SSE4_2) != 0;
  }();
  return have;
}
#endif

}  // namespace

void crc32cOfBlocks(std::string_view bytes, std::size_t blockSize,
                    std::uint32_t* sums) {
  std::size_t at = 0;
#if defined(__x86_64__)
  if (haveCrcInstruction() && blockSize % 8 == 0) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; bytes.size() - at >= 4 * blockSize; at += 4 * blockSize) {
      crc32cOfFourBlocks(p + at, blockSize, sums);
      sums += 4;
    }
  }
#endif
  for (; at < bytes.size(); at += blockSize) {
    *sums++ = crc32c(bytes.substr(at, blockSize));
  }
}

std::uint32_t crc32c(std::string_view bytes, std::uint32_t previous) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
#if defined(__x86_64__)
  if (haveCrcInstruction()) {
    return ~crc32cByInstruction(p, n, ~previous);
  }
#endif
  return crc32cByTables(bytes, previous);
}

std::uint32_t crc32cByTables(std::string_view bytes, std::uint32_t previous) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::uint32_t c = ~previous;
  for (; n >= 8; n -= 8, p += 8) {
    c ^= static_cast<std::uint32_t>(p[0]) |
         static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
    c = crc[7][c & 0xFF] ^ crc[6][(c >> 8) & 0xFF] ^ crc[5][(c >> 16) & 0xFF] ^
        crc[4][c >> 24] ^ crc[3][p[4]] ^ crc[2][p[5]] ^ crc[1][p[6]] ^
        crc[0][p[7]];
  }
  for (; n > 0; n--, p++) {
    c = (c >> 8) ^ crc[0][(c ^ *p) & 0xFF];
  }
  return ~c;
}

}  // namespace chaffsift
