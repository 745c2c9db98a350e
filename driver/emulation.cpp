#include "driver/emulation.h"

#include <array>
#include <string>

#include "formats/colour.h"

namespace kivot {

namespace {

constexpr std::string_view kFormFeed = "\x0c";
constexpr std::string_view kAnsiReset = "\x1b[0m";
constexpr std::string_view kAnsiBold = "\x1b[1m";
// ESC[2J clears without homing on terminals of the xterm family; the home is harmless elsewhere.
constexpr std::string_view kAnsiClear = "\x1b[0m\x1b[2J\x1b[H";
constexpr int kAnsiForeground = 30, kAnsiBackground = 40;

// ESC [ base + n m for the low three bits of a PC colour (blue 1, red 4; ANSI has them the other
// way round).
std::string ansiColour(int base, int pcColour) {
  return "\x1b[" + std::to_string(base + ansiColourIndex(pcColour)) + "m";
}

void noColour(EmulationOutput&, int, int) {}

// ANSI has no sequence for a bright foreground by itself: bold turns it on, and only a reset
// (which also makes the background black) turns it off.
void ansiSetColour(EmulationOutput& out, int foreground, int background) {
  const int currentForeground = out.attribute() % 16;
  if (currentForeground != foreground) {
    if (currentForeground <= 7 && foreground >= 8) {
      out.send(kAnsiBold);
    } else if (currentForeground >= 8 && foreground <= 7) {
      out.send(kAnsiReset);
    }
    out.send(ansiColour(kAnsiForeground, foreground));
  }
  if (out.attribute() / 16 != background) out.send(ansiColour(kAnsiBackground, background));
}

void avatarSetColour(EmulationOutput& out, int foreground, int background) {
  const int wanted = background * 16 + foreground;
  if (wanted != out.attribute())
    out.send(std::string{static_cast<char>(avatar::kLead), static_cast<char>(avatar::kSetAttribute),
                         static_cast<char>(wanted & 0xFF)});
}

void asciiMoveCursor(EmulationOutput& out, int row, int col) {
  std::string lineEnds;
  for (int i = out.row(); i < row; ++i) lineEnds += "\r\n";
  if (!lineEnds.empty()) out.send(lineEnds);
  const int blanks = col - out.col();
  if (blanks > 0) out.send(std::string(static_cast<std::size_t>(blanks), ' '));
}

void ansiMoveCursor(EmulationOutput& out, int row, int col) {
  out.send("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
}

void avatarMoveCursor(EmulationOutput& out, int row, int col) {
  out.send(std::string{static_cast<char>(avatar::kLead), static_cast<char>(avatar::kMoveCursor), static_cast<char>(row),
                       static_cast<char>(col)});
}

// AVATAR terminals understand ANSI's reset as well, and the clear is AVT/0's form feed.
constexpr std::array<EmulationCodes, 3> kCodes = {{
    {kFormFeed, "", "(ASCII)", &noColour, &asciiMoveCursor},
    {kAnsiClear, kAnsiReset, " (ANSI)", &ansiSetColour, &ansiMoveCursor},
    {kFormFeed, kAnsiReset, "  (AVT)", &avatarSetColour, &avatarMoveCursor},
}};

}  // namespace

const EmulationCodes& codesOf(Emulation emulation) { return kCodes[static_cast<std::size_t>(emulation)]; }

}  // namespace kivot
