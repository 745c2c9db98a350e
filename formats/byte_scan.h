#pragma once
// Texts scanned many bytes at a time. The long texts of messages go through these scans on their
// way to the caller and the local screen, so they pass over the bytes that need nothing at the
// speed of a copy.
//
// - firstMatch: a test written once for a byte and for a block of 16 (GCC's vector extension, as
//   clang has it too: comparisons act on every byte at once).
// - load, below, equal: one 64-bit word of eight bytes, masks with the high bit of each byte set
//   where that byte matches. Exact for every byte, as no carry crosses into the next one.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivot::byte_scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101, kLow7 = kOnes * 0x7F, kHighBits = kOnes * 0x80;

inline std::uint64_t load(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// The bytes below n (1 to 128).
constexpr std::uint64_t below(std::uint64_t x, std::uint8_t n) {
  return ~(((x & kLow7) + kOnes * static_cast<std::uint8_t>(0x80 - n)) | x) & kHighBits;
}

// The bytes equal to c.
constexpr std::uint64_t equal(std::uint64_t x, std::uint8_t c) {
  const std::uint64_t y = x ^ (kOnes * c);
  return ~(((y & kLow7) + kLow7) | y) & kHighBits;
}

// The place (0 to 7) of the first byte in memory that a mask marks; 8 for none.
constexpr int firstMarked(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little)
    return std::countr_zero(mask) / 8;
  else
    return std::countl_zero(mask) / 8;
}

using Block = std::uint8_t __attribute__((vector_size(16)));

// Where the first byte that `hits` (a test's answer for the Block at p) marks lies, or nullptr.
template <class Hits>
const char* firstHit(const Hits& hits, const char* p) {
  std::uint64_t words[2];
  static_assert(sizeof hits == sizeof words);
  std::memcpy(words, &hits, sizeof words);
  if (words[0] != 0) return p + firstMarked(words[0]);
  if (words[1] != 0) return p + 8 + firstMarked(words[1]);
  return nullptr;
}

// A test's answer for a Block as one bit a byte, the first byte in memory the lowest bit.
template <class Hits>
std::uint32_t bitsOf(const Hits& hits) {
  static_assert(sizeof hits == 16);
#if defined(__SSE2__)
  __m128i v;
  std::memcpy(&v, &hits, sizeof v);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
#else
  std::uint8_t bytes[16];
  std::memcpy(bytes, &hits, sizeof bytes);
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint32_t>(bytes[i] >> 7) << i;
  return bits;
#endif
}

// The answers of `test` for the 64 bytes from p, one bit a byte as bitsOf gives them.
template <class Test>
std::uint64_t bitsOf64(const char* p, Test test) {
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    Block block;
    std::memcpy(&block, p + 16 * k, sizeof block);
    bits |= static_cast<std::uint64_t>(bitsOf(test(block))) << (16 * k);
  }
  return bits;
}

// The first byte in [p, end) for which test holds, or end. `test` takes a byte (std::uint8_t) or
// a Block and answers with its comparisons combined by & and |, as in
// [](auto c) { return (c < 32) | (c == 127); }. 16 bytes a step.
template <class Test>
const char* firstMatch(const char* p, const char* end, Test test) {
  for (; end - p >= 16; p += 16) {
    Block block;
    std::memcpy(&block, p, sizeof block);
    if (const char* hit = firstHit(test(block), p)) return hit;
  }
  for (; p != end; ++p)
    if (test(static_cast<std::uint8_t>(*p))) return p;
  return end;
}

// The same with the byte in front as well: the first byte in [p, end) for which
// test(byte before it, byte) holds, or end. The byte at p[-1] must be there to read.
template <class Test>
const char* firstMatchAfter(const char* p, const char* end, Test test) {
  for (; end - p >= 16; p += 16) {
    Block before, block;
    std::memcpy(&before, p - 1, sizeof before);
    std::memcpy(&block, p, sizeof block);
    if (const char* hit = firstHit(test(before, block), p)) return hit;
  }
  for (; p != end; ++p)
    if (test(static_cast<std::uint8_t>(p[-1]), static_cast<std::uint8_t>(*p))) return p;
  return end;
}

}  // namespace kivot::byte_scan
