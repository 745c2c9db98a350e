// The emulation table: what each emulation sends, piece by piece, for the operations that depend
// on it, and its title tag.

#include "driver/emulation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivot {
namespace {

TEST(Emulation, TitleTags) {
  EXPECT_EQ(codesOf(Emulation::Ascii).titleTag, "(ASCII)");
  EXPECT_EQ(codesOf(Emulation::Ansi).titleTag, " (ANSI)");
  EXPECT_EQ(codesOf(Emulation::Avatar).titleTag, "  (AVT)");
}

TEST(Emulation, ClearAndReset) {
  EXPECT_EQ(codesOf(Emulation::Ascii).clearScreen, "\x0c");
  EXPECT_EQ(codesOf(Emulation::Ansi).clearScreen, "\x1b[0m\x1b[2J\x1b[H");
  EXPECT_EQ(codesOf(Emulation::Avatar).clearScreen, "\x0c");
  EXPECT_EQ(codesOf(Emulation::Ascii).reset, "");
  EXPECT_EQ(codesOf(Emulation::Ansi).reset, "\x1b[0m");
  EXPECT_EQ(codesOf(Emulation::Avatar).reset, "\x1b[0m");
}

// Keeps the pieces apart, and follows what an ANSI screen would make of them for the attribute.
class RecordingOutput : public EmulationOutput {
 public:
  void send(std::string_view bytes) override {
    pieces.emplace_back(bytes);
    if (bytes == "\x1b[0m") attr = 7;
    if (bytes == "\x1b[1m") attr |= 8;
  }
  int attribute() const override { return attr; }
  int row() const override { return cursorRow; }
  int col() const override { return cursorCol; }

  std::vector<std::string> pieces;
  int attr = 7, cursorRow = 1, cursorCol = 1;
};

struct ColourCase {
  Emulation emulation;
  int attribute, foreground, background;
  std::vector<std::string> pieces;
};

TEST(Emulation, SetColourSendsAsLittleAsNeeded) {
  const ColourCase cases[] = {
      {Emulation::Ascii, 7, 14, 1, {}},
      {Emulation::Ansi, 7, 7, 0, {}},
      {Emulation::Ansi, 7, 14, 0, {"\x1b[1m", "\x1b[33m"}},
      {Emulation::Ansi, 0x1E, 7, 1, {"\x1b[0m", "\x1b[37m", "\x1b[44m"}},  // the reset took the blue
      {Emulation::Ansi, 0x07, 7, 4, {"\x1b[41m"}},
      {Emulation::Avatar, 7, 7, 0, {}},
      {Emulation::Avatar, 7, 14, 1, {std::string("\x16\x01\x1e")}},
  };
  for (const ColourCase& c : cases) {
    RecordingOutput out;
    out.attr = c.attribute;
    codesOf(c.emulation).setColour(out, c.foreground, c.background);
    EXPECT_EQ(out.pieces, c.pieces) << static_cast<int>(c.emulation) << " " << c.foreground << "," << c.background;
  }
}

TEST(Emulation, MoveCursor) {
  RecordingOutput ascii;
  ascii.cursorRow = 2;
  ascii.cursorCol = 1;
  codesOf(Emulation::Ascii).moveCursor(ascii, 4, 3);
  EXPECT_EQ(ascii.pieces, (std::vector<std::string>{"\r\n\r\n", "  "}));  // down, then right

  RecordingOutput back;
  back.cursorRow = 5;
  back.cursorCol = 9;
  codesOf(Emulation::Ascii).moveCursor(back, 1, 1);
  EXPECT_TRUE(back.pieces.empty());  // plain text cannot go up or left

  RecordingOutput ansi;
  codesOf(Emulation::Ansi).moveCursor(ansi, 5, 10);
  EXPECT_EQ(ansi.pieces, std::vector<std::string>{"\x1b[5;10H"});

  RecordingOutput avt;
  codesOf(Emulation::Avatar).moveCursor(avt, 5, 10);
  EXPECT_EQ(avt.pieces, std::vector<std::string>{std::string("\x16\x08\x05\x0a")});
}

}  // namespace
}  // namespace kivot
