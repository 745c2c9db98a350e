// Which emulation a drop file's code means, for the call and for the title's tag alike.

#include "formats/emulation.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace kivot {
namespace {

TEST(Emulation, OfTheCodeAsANumber) {
  const std::pair<long, Emulation> cases[] = {{0, Emulation::Ascii},  {1, Emulation::Ansi},
                                              {2, Emulation::Avatar}, {255, Emulation::Avatar},
                                              {-1, Emulation::Ascii}, {-2147483648L, Emulation::Ascii}};
  for (const auto& [code, emulation] : cases) EXPECT_EQ(emulationOfCode(code), emulation) << code;
}

// One rule for a code as text: the number Text to number reads in it, or none where it reads
// no number at all; the call's emulation is plain text where none is named.
TEST(Emulation, NamedByTheCodeAsTheDropFileGivesIt) {
  constexpr Emulation kAscii = Emulation::Ascii, kAnsi = Emulation::Ansi, kAvatar = Emulation::Avatar;
  const std::pair<const char*, std::optional<Emulation>> cases[] = {
      {"0", kAscii},      {"1", kAnsi},         {"2", kAvatar},         {"5", kAvatar},       {"10", kAvatar},
      {" 1", kAnsi},      {"00", kAscii},       {"-3", kAscii},         {"2a", kAvatar},      {"&H1", kAnsi},
      {"", std::nullopt}, {"  ", std::nullopt}, {"ANSI", std::nullopt}, {"GR", std::nullopt}, {"-x", std::nullopt}};
  for (const auto& [text, named] : cases) {
    EXPECT_EQ(emulationNamedBy(text), named) << '"' << text << '"';
    EXPECT_EQ(emulationOf(emulationNamedBy(text)), named.value_or(kAscii)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace kivot
