// Code page 437: the table, UTF-8 both ways and the compile-time literal.
#include <gtest/gtest.h>

#include "formats/cp437.h"

namespace kivot {
namespace {

TEST(Cp437, TableHasThePcGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t unicode;
  } cases[] = {
      {0x01, 0x263A}, {0x1A, 0x2192}, {0x41, 'A'},    {0x7F, 0x2302}, {0x80, 0x00C7},
      {0xB0, 0x2591}, {0xB3, 0x2502}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588},
      {0xE1, 0x00DF}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kCp437ToUnicode[c.byte], c.unicode) << int(c.byte);
    EXPECT_EQ(unicodeToCp437(c.unicode), c.byte) << int(c.byte);
  }
  EXPECT_EQ(unicodeToCp437(U' '), 0x20);
  EXPECT_EQ(unicodeToCp437(U'\x7f'), 0x7F);  // DEL is plain ASCII too
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), -1);  // the euro sign has no CP437 form
}

TEST(Cp437, EveryByteSurvivesTheRoundTripThroughUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(utf8ToCp437(cp437ToUtf8(all)), all);
  EXPECT_EQ(cp437ToUtf8(std::string(1, '\0')), " ");
}

TEST(Cp437, CodePointsOfEveryLengthToUtf8) {
  std::string out;
  for (char32_t cp : {U'A', U'\u00E9', U'\u2554', U'\U0001F600'}) appendUtf8CodePoint(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
}

TEST(Cp437, Utf8ToCp437MarksWhatItCannotMap) {
  struct Case {
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"plain", "plain"},
      {"\b\x7f\r\n", "\b\x7f\r\n"},
      {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},  // box corner and line
      {"\xE2\x82\xAC", "?"},                     // euro sign
      {"\xFF"
       "a",
       "?a"},              // not UTF-8 at all
      {"\xE2\x95", "??"},  // cut short
      {"\xC3"
       "A",
       "?A"},                     // a continuation byte missing
      {"\xF0\x9F\x98\x80", "?"},  // outside the basic plane
      {"\xC0\xAF", "??"},         // an overlong "/"
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

TEST(Cp437, LiteralIsConvertedAtCompileTime) {
  constexpr std::string_view box = "╔═╗∙ ░é"_cp437;
  static_assert(box.size() == 7);
  EXPECT_EQ(box, "\xC9\xCD\xBB\xF9 \xB0\x82");
  EXPECT_EQ(""_cp437, "");
}

}  // namespace
}  // namespace kivot

TEST(Cp437Text, KeepsLineEndsAndEscapesAndConvertsTheRest) {
  EXPECT_EQ(kivot::cp437TextToUtf8("\x1b[0m\xc9\xcd\r\n\x7f"), "\x1b[0m╔═\r\n\x7f");
  EXPECT_EQ(kivot::cp437ToUtf8("\r"), "♪");
}
