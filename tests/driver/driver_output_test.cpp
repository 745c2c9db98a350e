// The bytes of the output operations in the three emulations, and what they leave on the local
// screen, which stands for the caller's screen.

#include "tests/driver/driver_fixture.h"

namespace kivot::test {
namespace {

struct ColourCase {
  Emulation emulation;
  int startAttribute;
  int foreground, background;
  std::string expected;
};

class SetColour : public DriverTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(SetColour, SendsExactlyTheseBytes) {
  const ColourCase& c = GetParam();
  ASSERT_TRUE(start({.emulation = c.emulation}));
  driver.localScreen().setAttribute(static_cast<std::uint8_t>(c.startAttribute));
  fake.comm.takeSent();
  driver.setColour(c.foreground, c.background);
  EXPECT_EQ(fake.comm.takeSent(), c.expected);
  if (c.emulation != Emulation::Ascii) {
    EXPECT_EQ(driver.currentAttribute(), c.background * 16 + c.foreground);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Emulations, SetColour,
    ::testing::Values(
        // Already in effect: nothing, in every emulation.
        ColourCase{Emulation::Ascii, 0x1E, 14, 1, ""}, ColourCase{Emulation::Ansi, 0x1E, 14, 1, ""},
        ColourCase{Emulation::Avatar, 0x1E, 14, 1, ""},
        // ANSI: bright to dim resets (and so the background), then the colours.
        ColourCase{Emulation::Ansi, 0x0F, 7, 1, esc("[0m") + esc("[37m") + esc("[44m")},
        // ANSI: dim to bright adds bold; the background already black sends nothing.
        ColourCase{Emulation::Ansi, 0x07, 14, 0, esc("[1m") + esc("[33m")},
        // ANSI: same brightness, other colour; PC colour numbers to ANSI (red 4 is 31, blue 1 is 34).
        ColourCase{Emulation::Ansi, 0x07, 4, 0, esc("[31m")}, ColourCase{Emulation::Ansi, 0x07, 7, 1, esc("[44m")},
        ColourCase{Emulation::Ansi, 0x0C, 9, 6, esc("[34m") + esc("[43m")},
        // ANSI: a reset to black when the wanted background is black sends no background.
        ColourCase{Emulation::Ansi, 0x1F, 3, 0, esc("[0m") + esc("[36m")},
        // AVATAR: one attribute command; any code 2 and up is AVATAR.
        ColourCase{Emulation::Avatar, 0x07, 15, 1, std::string("\x16\x01\x1f")},
        ColourCase{Emulation::Avatar, 0x07, 0, 7, std::string("\x16\x01\x70")},
        // ASCII never sends colours.
        ColourCase{Emulation::Ascii, 0x07, 15, 1, ""}));

struct MoveCase {
  Emulation emulation;
  int fromRow, fromCol;
  int row, col;
  std::string expected;
};

class MoveCursor : public DriverTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveCursor, SendsExactlyTheseBytes) {
  const MoveCase& c = GetParam();
  ASSERT_TRUE(start({.emulation = c.emulation}));
  driver.localScreen().setCursor(c.fromRow, c.fromCol);
  fake.comm.takeSent();
  driver.moveCursor(c.row, c.col);
  EXPECT_EQ(fake.comm.takeSent(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Emulations, MoveCursor,
                         ::testing::Values(MoveCase{Emulation::Ansi, 1, 1, 10, 5, esc("[10;5H")},
                                           MoveCase{Emulation::Ansi, 7, 7, 1, 1, esc("[1;1H")},
                                           MoveCase{Emulation::Avatar, 1, 1, 5, 10, std::string("\x16\x08\x05\x0a")},
                                           // AVATAR sends the coordinates as they are; row 13 is a CR in the stream.
                                           MoveCase{Emulation::Avatar, 1, 1, 13, 80, std::string("\x16\x08\x0d\x50")},
                                           // ASCII moves only down and right, with line ends and blanks.
                                           MoveCase{Emulation::Ascii, 3, 1, 5, 10, "\r\n\r\n" + std::string(9, ' ')},
                                           MoveCase{Emulation::Ascii, 5, 10, 2, 12, "  "},  // a row above: no line ends
                                           MoveCase{Emulation::Ascii, 5, 10, 5, 3, ""},  // left of the cursor: nothing
                                           MoveCase{Emulation::Ascii, 4, 20, 6, 5,
                                                    "\r\n\r\n    "}));  // the column is read again after the line ends

struct ClearCase {
  Emulation emulation;
  std::string expected;
};

class ClearScreen : public DriverTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearScreen, SendsTheClearAndHomesTheLocalCursor) {
  const ClearCase& c = GetParam();
  ASSERT_TRUE(start({.emulation = c.emulation}));
  driver.sendText("some text");
  fake.comm.takeSent();
  driver.clearScreen();
  EXPECT_EQ(fake.comm.takeSent(), c.expected);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(driver.cursorRow(), 1);
  EXPECT_EQ(driver.cursorCol(), 1);
  EXPECT_EQ(row(25).substr(1, 8), "Jane Doe");  // the status bar is redrawn
}

INSTANTIATE_TEST_SUITE_P(Emulations, ClearScreen,
                         ::testing::Values(ClearCase{Emulation::Ascii, "\x0c"},
                                           ClearCase{Emulation::Ansi, esc("[0m") + esc("[2J") + esc("[H")},
                                           ClearCase{Emulation::Avatar, "\x0c"}));

TEST_F(DriverTest, CountedOutputSendsNothingForZeroOrLess) {
  ASSERT_TRUE(start());
  fake.comm.takeSent();
  driver.eraseBack(0);
  driver.eraseBack(-2);
  driver.newLines(-1);
  driver.newLines(0);
  EXPECT_EQ(fake.comm.takeSent(), "");
  driver.eraseBack(2);
  driver.newLines(2);
  EXPECT_EQ(fake.comm.takeSent(), "\b \b\b \b\r\n\r\n");
}

TEST_F(DriverTest, TextGoesToTheCallerAndTheLocalScreenAlike) {
  ASSERT_TRUE(start());
  fake.comm.takeSent();
  driver.sendLine("Hello");
  driver.sendToModem("modem only");
  driver.beepCaller();
  driver.sendWithoutTimeCheck(esc("[1;33mX"));
  EXPECT_EQ(fake.comm.takeSent(), "Hello\r\nmodem only\x07" + esc("[1;33mX"));
  EXPECT_EQ(row(1).substr(0, 6), "Hello ");
  EXPECT_EQ(row(2).substr(0, 2), "X ");
  EXPECT_EQ(fake.console.screen().attrAt(2, 1), 0x0E);
  EXPECT_EQ(fake.console.bells, 0);
}

TEST_F(DriverTest, LocalModeSendsNothingToTheLineButDrawsLocally) {
  ASSERT_TRUE(start({.port = 0}));
  driver.sendText("local");
  EXPECT_EQ(fake.comm.sent, "");
  EXPECT_EQ(row(1).substr(0, 5), "local");
}

TEST(DriverText, NumberText) {
  EXPECT_EQ(Driver::numberText(-5), "-5");
  EXPECT_EQ(Driver::numberText(12), "12");
  EXPECT_EQ(Driver::numberText(0), "0");
}

TEST(DriverText, CapitaliseName) {
  const std::pair<std::string, std::string> cases[] = {
      {"AB C'DE-FG.HI", "Ab C'De-Fg.Hi"},
      {"ab  cd", "Ab  Cd"},
      {"", ""},
      {"JOHN o'NEIL", "John O'Neil"},
      {"x-", "X-"},
      {"1st user", "1st User"},
      {"\x8e"
       "BC",
       "\x8e"
       "bc"},  // only A to Z change case
  };
  for (const auto& [in, out] : cases) {
    std::string name = in;
    EXPECT_EQ(Driver::capitaliseName(name), out) << in;
    EXPECT_EQ(name, out) << "changed in place: " << in;
  }
}

}  // namespace
}  // namespace kivot::test
