#include "formats/utf8.h"

#include <gtest/gtest.h>

namespace kivot {
namespace {

using Kind = Utf8Step::Kind;

struct Case {
  std::string_view bytes;
  Kind kind;
  std::size_t length;
  char32_t codePoint;
};

const Case kCases[] = {
    {"A", Kind::Char, 1, 'A'},
    {"\xc3\xa4", Kind::Char, 2, 0xE4},             // ä
    {"\xe2\x95\x90", Kind::Char, 3, 0x2550},       // ═
    {"\xf0\x9f\x98\x80", Kind::Char, 4, 0x1F600},  // an emoji
    {"\xc3", Kind::Incomplete, 1, 0},
    {"\xe2\x95", Kind::Incomplete, 2, 0},
    {"\xf0\x9f\x98", Kind::Incomplete, 3, 0},
    {"\x80", Kind::Invalid, 1, 0},              // a continuation without a lead
    {"\xc0\xaf", Kind::Invalid, 1, 0},          // overlong lead
    {"\xe0\x80\xaf", Kind::Invalid, 1, 0},      // overlong three-byte form
    {"\xed\xa0\x80", Kind::Invalid, 1, 0},      // a surrogate
    {"\xf4\x90\x80\x80", Kind::Invalid, 1, 0},  // past 10FFFFh
    {"\xff", Kind::Invalid, 1, 0},
    {"\xe2\x95X", Kind::Invalid, 2, 0},     // cut off by an ASCII byte
    {"\xc3\xc3\xa4", Kind::Invalid, 1, 0},  // cut off by a new lead
};

TEST(Utf8Step, DecodesTheCharacterAtTheHead) {
  for (const Case& c : kCases) {
    Utf8Step s = decodeUtf8Step(c.bytes);
    EXPECT_EQ(s.kind, c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(s.length, c.length) << testing::PrintToString(c.bytes);
    if (c.kind == Kind::Char) {
      EXPECT_EQ(s.codePoint, c.codePoint) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(Utf8, WellFormedFromEndToEnd) {
  struct Text {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"J\xC3\xB6rg", true},               // Jörg
      {"\xE2\x95\x94\xE2\x95\x90", true},  // ╔═
      {"\xF0\x9F\x98\x80", true},          // an emoji, outside CP437 but valid
      {"J\x94rg", false},                  // CP437 ö
      {"\xC3", false},                     // cut short
      {"\xC3(", false},                    // no continuation byte
      {"\xC0\xAF", false},                 // overlong
      {"\xE0\x80\xAF", false},             // overlong
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},
      {"\x80", false},
  };
  for (const Text& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace kivot
