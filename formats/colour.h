#pragma once
// Colour code: one byte, background x 16 + foreground, PC text colours 0 to 15.

#include <cstdint>
#include <string>

namespace kivot {

struct ColourPair {
  int foreground = 7;
  int background = 0;
  friend bool operator==(const ColourPair&, const ColourPair&) = default;
};

constexpr ColourPair splitColour(std::uint8_t code) { return {code % 16, code / 16}; }
constexpr std::uint8_t colourCode(int foreground, int background) {
  return static_cast<std::uint8_t>((background * 16 + foreground) & 0xFF);
}

// The ANSI colour number (30 + n foreground, 40 + n background) of a PC colour's low three bits:
// the PC counts blue, green, red from the lowest bit, ANSI red, green, blue.
constexpr int ansiColourIndex(int pcColour) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pcColour & 7];
}
// The PC colour of an ANSI colour number's low three bits: swapping red and blue undoes itself.
constexpr int pcColourIndex(int ansiColour) { return ansiColourIndex(ansiColour); }

// The SGR sequence that sets a PC attribute on a 16-colour terminal: everything reset, then the
// foreground (bit 3 as the bright colours 90 to 97, so that no terminal shows them bold), the
// background, and bit 7 as blink.
std::string sgrOfAttribute(std::uint8_t attr);

}  // namespace kivot
