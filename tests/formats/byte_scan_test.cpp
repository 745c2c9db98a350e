// The eight-byte masks against the bytes one by one: every byte value, in every position, beside
// neighbours that could carry into it.
#include "formats/byte_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kivot {
namespace {

TEST(ByteScan, MasksMarkExactlyTheMatchingBytes) {
  const std::array<std::uint8_t, 5> neighbours = {0x00, 0x0A, 0x1F, 0x80, 0xFF};
  const std::array<std::uint8_t, 6> limits = {1, 10, 27, 32, 100, 128};
  for (int value = 0; value < 256; ++value)
    for (std::uint8_t around : neighbours)
      for (int at = 0; at < 8; ++at) {
        std::array<char, 8> bytes;
        bytes.fill(static_cast<char>(around));
        bytes[static_cast<std::size_t>(at)] = static_cast<char>(value);
        const std::uint64_t x = byte_scan::load(bytes.data());
        ASSERT_EQ(byte_scan::firstMarked(byte_scan::equal(x, static_cast<std::uint8_t>(value))), value == around ? 0 : at);
        for (int k = 0; k < 8; ++k) {
          const auto b = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(k)]);
          std::array<char, 8> high{};
          high[static_cast<std::size_t>(k)] = static_cast<char>(0x80);
          const std::uint64_t bit = byte_scan::load(high.data());  // the byte's own high bit
          for (std::uint8_t n : limits)
            ASSERT_EQ((byte_scan::below(x, n) & bit) != 0, b < n) << value << " at " << at << ", byte " << k;
          ASSERT_EQ((byte_scan::equal(x, 13) & bit) != 0, b == 13) << value << " at " << at << ", byte " << k;
          ASSERT_EQ((byte_scan::equal(x, 127) & bit) != 0, b == 127) << value << " at " << at << ", byte " << k;
        }
      }
}

TEST(ByteScan, NoMarkIsPlaceEight) { EXPECT_EQ(byte_scan::firstMarked(0), 8); }

}  // namespace
}  // namespace kivot
