// The eight-byte masks against the bytes one by one: every byte value, in every position, beside
// neighbours that could carry into it; the block scans against a scan byte by byte, the byte
// looked for at every place in and around the blocks.
#include "formats/byte_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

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
        ASSERT_EQ(byte_scan::firstMarked(byte_scan::equal(x, static_cast<std::uint8_t>(value))),
                  value == around ? 0 : at);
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

TEST(ByteScan, BlockScansFindTheFirstByteWhereverItLies) {
  auto control = [](auto c) { return (c < 32) | (c == 127); };
  auto lfWithoutCr = [](auto before, auto c) { return (c == '\n') & (before != '\r'); };
  for (std::size_t length = 0; length <= 40; ++length)
    for (std::size_t at = 0; at <= length; ++at)
      for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{31}, std::uint8_t{127}, std::uint8_t{'\n'}}) {
        std::string bytes(length + 1, '\xb0');  // a byte in front for the scan that looks back
        if (at < length) bytes[at + 1] = static_cast<char>(value);
        const char* start = bytes.data() + 1;
        const char* end = start + length;
        ASSERT_EQ(byte_scan::firstMatch(start, end, control) - start, static_cast<std::ptrdiff_t>(at))
            << length << " " << at << " " << int{value};
        const bool lone = at < length && value == '\n';
        ASSERT_EQ(byte_scan::firstMatchAfter(start, end, lfWithoutCr) - start,
                  lone ? std::ptrdiff_t(at) : std::ptrdiff_t(length));
        if (lone && at > 0) {
          bytes[at] = '\r';
          ASSERT_EQ(byte_scan::firstMatchAfter(start, end, lfWithoutCr), end) << length << " " << at;
        }
      }
}

}  // namespace
}  // namespace kivot
