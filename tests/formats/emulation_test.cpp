// Which emulation a drop file's code means: as a number for the call, as text for the title's tag.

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

// The tag goes by text comparison, so it can name another emulation than the number does.
TEST(Emulation, OfTheCodeAsTheTitlesText) {
  const std::pair<const char*, std::optional<Emulation>> cases[] = {
      {"0", Emulation::Ascii},     {"1", Emulation::Ansi}, {"2", Emulation::Avatar}, {"9", Emulation::Avatar},
      {"ANSI", Emulation::Avatar},  // sorts after "2"
      {"", std::nullopt},          {"10", std::nullopt},   {"00", std::nullopt},     {" 1", std::nullopt}};
  for (const auto& [text, emulation] : cases) EXPECT_EQ(emulationOfTagText(text), emulation) << '"' << text << '"';
}

TEST(Emulation, OfTheCodeAsTheDropFileGivesIt) {
  constexpr Emulation kAscii = Emulation::Ascii, kAnsi = Emulation::Ansi, kAvatar = Emulation::Avatar;
  const std::pair<const char*, Emulation> cases[] = {{"0", kAscii}, {"1", kAnsi},     {"2", kAvatar}, {"5", kAvatar},
                                                     {" 1", kAnsi}, {"ANSI", kAscii}, {"-3", kAscii}, {"", kAscii}};
  for (const auto& [text, emulation] : cases) EXPECT_EQ(emulationOfCodeText(text), emulation) << '"' << text << '"';
}

}  // namespace
}  // namespace kivot
