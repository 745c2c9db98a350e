#pragma once
// Texts scanned eight bytes at a time, as one 64-bit word: masks with the high bit of each byte
// set where that byte matches. Exact for every byte, as no carry crosses into the next one. The
// long texts of messages go through these scans on their way to the caller and the local screen.

#include <bit>
#include <cstdint>
#include <cstring>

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

}  // namespace kivot::byte_scan
