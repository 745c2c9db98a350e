// Counted text and colour codes, the encodings every record shares.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "formats/colour.h"
#include "formats/counted_text.h"

namespace kivot {
namespace {

TEST(CountedText, DecodeTakesMinOfLengthAndWidth) {
  struct Case {
    std::uint8_t length;
    std::string value;
  } cases[] = {{0, ""}, {3, "abc"}, {5, "abcde"}, {6, "abcde"}, {255, "abcde"}};
  for (const Case& c : cases) {
    std::array<std::uint8_t, 8> record = {0xEE, c.length, 'a', 'b', 'c', 'd', 'e', 0xEE};
    EXPECT_EQ(decodeCounted(record, 1, 5), c.value) << int(c.length);
  }
}

TEST(CountedText, EncodeFillsWithBlanksAndCutsAtTheWidth) {
  std::array<std::uint8_t, 8> record;
  record.fill(0xEE);
  encodeCounted(record, 1, 5, "ab");
  EXPECT_EQ(record, (std::array<std::uint8_t, 8>{0xEE, 2, 'a', 'b', ' ', ' ', ' ', 0xEE}));
  encodeCounted(record, 1, 5, "abcdefgh");
  EXPECT_EQ(record, (std::array<std::uint8_t, 8>{0xEE, 5, 'a', 'b', 'c', 'd', 'e', 0xEE}));
  encodeCounted(record, 1, 5, "");
  EXPECT_EQ(record, (std::array<std::uint8_t, 8>{0xEE, 0, ' ', ' ', ' ', ' ', ' ', 0xEE}));
}

TEST(CountedText, AFieldBeyondItsRecordIsRefused) {
  std::array<std::uint8_t, 6> record{};
  EXPECT_THROW(decodeCounted(record, 1, 5), std::out_of_range);
  EXPECT_THROW(encodeCounted(record, 6, 0, ""), std::out_of_range);
  EXPECT_NO_THROW(decodeCounted(record, 0, 5));
}

TEST(Colour, CodeSplitsIntoForegroundAndBackground) {
  struct Case {
    std::uint8_t code;
    ColourPair pair;
  } cases[] = {{0, {0, 0}}, {7, {7, 0}}, {15, {15, 0}}, {32, {0, 2}}, {0x1E, {14, 1}}, {127, {15, 7}}, {255, {15, 15}}};
  for (const Case& c : cases) {
    EXPECT_EQ(splitColour(c.code), c.pair) << int(c.code);
    EXPECT_EQ(colourCode(c.pair.foreground, c.pair.background), c.code);
  }
}

TEST(Colour, PcColoursMapToAnsiNumbers) {
  // black, blue, green, cyan, red, magenta, brown, grey -> ANSI 0, 4, 2, 6, 1, 5, 3, 7
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansiColourIndex(pc), ansi[pc]) << pc;
}

}  // namespace
}  // namespace kivot
