// Letters' case as DOS names have it: A to Z alone, whatever the host's locale would say.
#include <gtest/gtest.h>

#include "files/letter_case.h"

namespace kivot::files {
namespace {

TEST(LetterCase, OnlyTheLettersAToZHaveACase) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool lower = b >= 'a' && b <= 'z', upper = b >= 'A' && b <= 'Z';
    EXPECT_EQ(asciiUpper(c), lower ? static_cast<char>(b - 32) : c) << b;
    EXPECT_EQ(asciiLower(c), upper ? static_cast<char>(b + 32) : c) << b;
    EXPECT_EQ(isAsciiLetter(c), lower || upper) << b;
  }
  // CP437's letters and UTF-8's bytes are names' bytes as they are.
  EXPECT_EQ(upperCased("userdoes.\x82t\xc3\xa9"), "USERDOES.\x82T\xc3\xa9");
  EXPECT_EQ(lowerCased("UTF-8 \x90"), "utf-8 \x90");
}

TEST(LetterCase, NamesMatchIgnoringCase) {
  struct Case {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"USERDOES.1", "userdoes.1", true},
      {"Bbs-A", "bbs-a", true},
      {"", "", true},
      {"OWNER.1", "OWNER.12", false},
      {"\x82", "\x90", false},
      {"NODE1.RA", "NODE1.R", false},
      {"[", "{", false},
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(sameIgnoringCase(c.b, c.a), c.same) << c.b << " " << c.a;
  }
  EXPECT_TRUE(startsWithIgnoringCase("com2:", "COM"));
  EXPECT_TRUE(startsWithIgnoringCase("HTTP://bbs/", "http://"));
  EXPECT_FALSE(startsWithIgnoringCase("CO", "COM"));
  EXPECT_FALSE(startsWithIgnoringCase("CON", "COM"));
}

}  // namespace
}  // namespace kivot::files
