#include "driver/local_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kivot {
namespace {

using namespace std::string_literals;

constexpr std::uint8_t kMarkerAttr = 0x5A;

// A screen whose status rows carry a marker, so that a write outside the window shows.
struct Emulator {
  TextScreen screen;
  LocalScreen local{screen};

  Emulator() {
    for (int col = 1; col <= kScreenCols; ++col) {
      screen.put(24, col, static_cast<std::uint8_t>('0' + col % 10), kMarkerAttr);
      screen.put(25, col, '#', kMarkerAttr);
    }
  }
  std::string text(int row, int col, std::size_t length) const {
    return screen.rowText(row).substr(static_cast<std::size_t>(col - 1), length);
  }
  bool statusRowsIntact() const {
    for (int col = 1; col <= kScreenCols; ++col) {
      if (screen.charAt(24, col) != '0' + col % 10 || screen.attrAt(24, col) != kMarkerAttr) return false;
      if (screen.charAt(25, col) != '#' || screen.attrAt(25, col) != kMarkerAttr) return false;
    }
    return true;
  }
};

struct Cells {
  int row, col;
  std::string text;
  int attr = -1;  // every cell of the text in this attribute; -1: not checked
};

struct Case {
  const char* name;
  std::string setup;  // shown first, in a call of its own
  std::string input;
  int row, col;  // the cursor afterwards
  int attr;      // the current attribute afterwards
  std::vector<Cells> cells;
  bool avatar = true;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kEsc = "\x1b";
std::string csi(const std::string& s) { return kEsc + "[" + s; }
std::string avt(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
const std::string kBlankRow(80, ' ');

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Plain text, wrap and scroll.
      {"HelloWrapsAndScrollsAtRow23",
       "top" + csi("23;78H"),
       "Hello",
       23,
       3,
       7,
       {{22, 78, "Hel"}, {23, 1, "lo "}, {1, 1, "   "}}},
      {"WrapAtColumn80", "", std::string(80, 'a') + "x", 2, 2, 7, {{1, 80, "a"}, {2, 1, "x"}}},
      {"NulAndBellAreCharacters", "", "\x07"s + '\0', 1, 3, 7, {{1, 1, "\x07"s + '\0'}}},
      {"CarriageReturnLineFeed", "", "ab\r\ncd", 2, 3, 7, {{1, 1, "ab"}, {2, 1, "cd"}}},
      {"LineFeedKeepsTheColumn", "", "ab\ncd", 2, 5, 7, {{2, 1, "  cd"}}},
      {"LineFeedAtTheBottomScrollsInTheCurrentColour",
       "top" + csi("44m") + csi("23;1H"),
       "\n",
       23,
       1,
       0x17,
       {{1, 1, "   "}, {23, 1, kBlankRow, 0x17}}},
      {"Backspace", "ab", "\b", 1, 2, 7, {{1, 1, "a "}}},
      {"BackspaceAtTheLeftEdge", "", "\bx", 1, 2, 7, {{1, 1, "x"}}},
      {"TabFromColumn1", "", "\t", 1, 8, 7, {}},
      {"TabFromColumn8", csi("1;8H"), "\t", 1, 16, 7, {}},
      {"TabFromColumn79", csi("1;79H"), "\t", 1, 80, 7, {}},
      {"TabFromColumn80", csi("1;80H"), "\t", 1, 80, 7, {}},
      {"FormFeedClearsInCyan", csi("44m") + "xyz", "\f", 1, 1, 3, {{1, 1, kBlankRow, 3}, {23, 1, kBlankRow, 3}}},

      // ANSI cursor and erase.
      {"ClearWith2J",
       "abc\r\n" + csi("44m"),
       csi("2J"),
       1,
       1,
       0x17,
       {{1, 1, kBlankRow, 0x17}, {23, 1, kBlankRow, 0x17}}},
      {"ClearWithJ", "abc\r\n", csi("J"), 1, 1, 7, {{1, 1, kBlankRow}}},
      {"ClearWith0J", "abc\r\n", csi("0J"), 1, 1, 7, {{1, 1, kBlankRow}}},
      {"Position", "", csi("10;5H"), 10, 5, 7, {}},
      {"PositionClampedToTheWindow", "", csi("99;99H"), 23, 80, 7, {}},
      {"PositionZeroIsOne", csi("5;5H"), csi("0;0H"), 1, 1, 7, {}},
      {"PositionHome", csi("5;5H"), csi("H"), 1, 1, 7, {}},
      {"PositionEmptyFirstNumberIsNotCounted", "", csi(";5H"), 5, 1, 7, {}},
      {"PositionWithF", "", csi("7f"), 7, 1, 7, {}},
      {"CursorDownAndForward", "", csi("5B") + csi("3C"), 6, 4, 7, {}},
      // Counted moves from the middle, where no edge stops them: each moves by its count.
      {"CursorUpCounted", csi("10;3H"), csi("4A"), 6, 3, 7, {}},
      {"CursorDownCounted", csi("10;3H"), csi("4B"), 14, 3, 7, {}},
      {"CursorForwardCounted", csi("10;3H"), csi("4C"), 10, 7, 7, {}},
      {"CursorBackCounted", csi("10;40H"), csi("4D"), 10, 36, 7, {}},
      {"CursorUpTwoDigitCount", csi("20;3H"), csi("12A"), 8, 3, 7, {}},
      {"CursorBackTwoDigitCount", csi("10;40H"), csi("12D"), 10, 28, 7, {}},
      {"CursorUpWithoutACountMovesOne", csi("10;3H"), csi("A"), 9, 3, 7, {}},
      {"CursorDownZeroMovesOne", csi("10;3H"), csi("0B"), 11, 3, 7, {}},
      {"CursorForwardCountedStopsAtColumn80", csi("10;78H"), csi("4C"), 10, 80, 7, {}},
      {"CursorUpAndBackStopAtTheEdges", csi("3;3H"), csi("99A") + csi("D") + csi("D") + csi("D"), 1, 1, 7, {}},
      {"CursorForwardStopsAtColumn80", "", csi("99C"), 1, 80, 7, {}},
      {"CursorDownStopsAtRow23", "", csi("40B"), 23, 1, 7, {}},
      {"SaveAndRestore", csi("5;6H") + csi("s"), csi("1;1H") + "x" + csi("u"), 5, 6, 7, {}},
      {"EraseToEndOfLine",
       "abcdef" + csi("1;3H") + csi("44m"),
       csi("K"),
       1,
       3,
       0x17,
       {{1, 1, "ab", 7}, {1, 3, std::string(78, ' '), 0x17}}},

      // ANSI attributes.
      {"BrightYellowOnBlue", "", csi("1;33;44m"), 1, 1, 0x1E, {}},
      {"ReverseKeepsBright", csi("1;33;44m"), csi("7m"), 1, 1, 0x69, {}},
      {"ResetWithoutNumber", csi("1;31m"), csi("m"), 1, 1, 7, {}},
      {"ResetWithZero", csi("1;31;45m"), csi("0m"), 1, 1, 7, {}},
      {"ExtendedColourOnlyBlinks", "", csi("38;5;200m"), 1, 1, 0x87, {}},
      {"ForegroundKeepsBright", csi("1m"), csi("31m"), 1, 1, 0x0C, {}},
      {"BackgroundKeepsBlinkAndForeground", csi("5;32m"), csi("46m"), 1, 1, 0xB2, {}},
      {"TextTakesTheColour", csi("1;37;41m"), "Hi", 1, 3, 0x4F, {{1, 1, "Hi", 0x4F}}},
      {"OnlyTenNumbersAreStored", "", csi("0;0;0;0;0;0;0;0;0;1;5m"), 1, 1, 0x0F, {}},
      {"NumbersPastTheTenthRunTogether", "", csi("1;1;1;1;1;1;1;1;1;1;12;345m"), 1, 3, 7, {{1, 1, "5m"}}},
      {"Number1989IsStillANumber", "", csi("1989m"), 1, 1, 7, {{1, 1, "  "}}},
      {"NumberPast1989AbandonsTheSequence", "", csi("1990m"), 1, 3, 7, {{1, 1, "0m"}}},

      // Malformed sequences.
      {"PrivateModeIsText", "", csi("?25h"), 1, 5, 7, {{1, 1, "?25h"}}},
      {"UnknownCommandLetterIsText", "", csi("5Zq"), 1, 3, 7, {{1, 1, "Zq"}}},
      {"ControlCharacterInsideASequenceIsCarriedOut", "ab", csi("3\r"), 1, 1, 7, {{1, 1, "ab"}}},
      {"EscRestartsASequence", "", csi("3") + csi("1mX"), 1, 2, 0x0F, {{1, 1, "X", 0x0F}}},
      {"EscWithoutBracketIsDropped", "", kEsc + "xy", 1, 3, 7, {{1, 1, "xy"}}},
      {"EscEsc", "", kEsc + csi("1mX"), 1, 2, 0x0F, {{1, 1, "X"}}},

      // ANSI music.
      {"MusicIsSwallowed", "", csi("MF T120 O3 C") + "\x0e" + "ok", 1, 3, 7, {{1, 1, "ok "}}},
      {"MusicWithoutFEndsAtOnce", "", csi("Mx"), 1, 2, 7, {{1, 1, "x"}}},
      {"EscEndsMusicAndStartsASequence", "", csi("MFabc") + csi("1mZ"), 1, 2, 0x0F, {{1, 1, "Z "}}},

      // AVATAR.
      {"AvatarSetAttribute", "", avt({22, 1, 31}), 1, 1, 31, {}},
      {"AvatarSetAttributeTakesAnyByte", "", avt({22, 1, 27}) + "x", 1, 2, 27, {{1, 1, "x", 27}}},
      {"AvatarRepeatCharacter", "", avt({25, '*', 10}), 1, 11, 7, {{1, 1, "********** "}}},
      {"AvatarRepeatZeroTimes", "", avt({25, '*', 0}), 1, 1, 7, {{1, 1, " "}}},
      {"AvatarRepeatWritesControlsAsGlyphs", "", avt({25, 13, 2}), 1, 3, 7, {{1, 1, "\r\r"}}},
      {"AvatarRepeatWrapsAndScrolls",
       "top" + csi("23;79H"),
       avt({25, '=', 4}),
       23,
       3,
       7,
       {{22, 79, "=="}, {23, 1, "=="}, {1, 1, "   "}}},
      {"AvatarMove", "", avt({22, 8, 5, 10}), 5, 10, 7, {}},
      {"AvatarMoveZeroIsTheTopLeft", csi("5;5H"), avt({22, 8, 0, 0}), 1, 1, 7, {}},
      {"AvatarMoveClampedToTheWindow", "", avt({22, 8, 200, 200}), 23, 80, 7, {}},
      {"AvatarBlink", csi("32m"), avt({22, 2}), 1, 1, 0x82, {}},
      {"AvatarUpDownLeftRight", csi("5;5H"), avt({22, 3, 22, 3, 22, 4, 22, 5, 22, 6, 22, 6}), 4, 6, 7, {}},
      {"AvatarMovesStopAtTheEdges", "", avt({22, 3, 22, 5}), 1, 1, 7, {}},
      {"AvatarClearToEndOfLine",
       "abcdef" + csi("1;3H") + avt({22, 1, 0x1F}),
       avt({22, 7}),
       1,
       3,
       0x1F,
       {{1, 1, "ab", 7}, {1, 3, std::string(78, ' '), 0x1F}}},
      {"AvatarUnknownCommandIsText", "", avt({22}) + "A", 1, 2, 7, {{1, 1, "A"}}},
      {"AvatarEscAsCommandStartsAnAnsiSequence", "", avt({22}) + csi("1mX"), 1, 2, 0x0F, {{1, 1, "X"}}},
      {"AvatarDisabledShowsTheParameters", "", avt({22, 1, 31}), 1, 3, 7, {{1, 1, avt({1, 31})}}, false},
      {"AvatarDisabledRepeatIsText", "", avt({25, '*', 10}), 2, 2, 7, {{1, 1, "* "}}, false},

      // AVATAR insert and delete.
      {"InsertMode", "ABCDE" + avt({22, 8, 1, 2}), avt({22, 9}) + "x", 1, 3, 7, {{1, 1, "AxBCDE "}}},
      {"InsertModeLosesColumn80",
       avt({22, 8, 1, 80}) + "Z" + avt({22, 8, 1, 1}) + "ABCDE" + avt({22, 8, 1, 2}),
       avt({22, 9}) + "x",
       1,
       3,
       7,
       {{1, 1, "AxBCDE "}, {1, 80, " "}}},
      {"InsertModeLastsUntilACommandEndsIt",
       "ABC\r",
       avt({22, 9}) + "x" + csi("1m") + "y" + avt({22, 6}) + "z",
       1,
       5,
       0x0F,
       {{1, 1, "xyAzC "}}},
      {"InsertModeAtColumn80", avt({22, 8, 1, 80}), avt({22, 9}) + "x", 2, 1, 7, {{1, 80, "x"}}},
      {"RepeatDoesNotShiftInInsertMode", "ABC\r" + avt({22, 9}), avt({25, '-', 2}), 1, 3, 7, {{1, 1, "--C "}}},
      {"DeleteCharacter",
       avt({22, 8, 1, 80}) + "Z" + avt({22, 8, 1, 1}) + "AxBCDE" + csi("1;2H") + csi("44m"),
       avt({22, 14}),
       1,
       2,
       0x17,
       {{1, 1, "ABCDE "}, {1, 79, "Z"}, {1, 80, " ", 0x17}}},
      {"DeleteCharacterEndsInsertMode", "ABC\r" + avt({22, 9}), avt({22, 14}) + "x", 1, 2, 7, {{1, 1, "xC "}}},

      // AVATAR areas.
      {"AreaScrollUp", "a\r\nb\r\nc", avt({22, 10, 1, 1, 1, 3, 80}), 3, 2, 7, {{1, 1, "b"}, {2, 1, "c"}, {3, 1, " "}}},
      {"AreaScrollDown",
       "a\r\nb\r\nc",
       avt({22, 11, 1, 1, 1, 3, 80}),
       3,
       2,
       7,
       {{1, 1, " "}, {2, 1, "a"}, {3, 1, "b"}}},
      {"AreaScrollOfPartOfARow",
       "abcd\r\nefgh",
       avt({22, 10, 1, 1, 2, 2, 3}),
       2,
       5,
       7,
       {{1, 1, "afgd"}, {2, 1, "e  h"}}},
      {"AreaScrollZeroLinesIsTheDefaultCount",
       "a\r\nb" + csi("23;1H") + "c",
       avt({22, 10, 0, 1, 1, 23, 80}),
       23,
       2,
       7,
       {{1, 1, " "}, {2, 1, " "}, {23, 1, " "}}},
      {"AreaScrollCornersClampedToTheWindow",
       "a\r\nb" + csi("23;1H") + "c",
       avt({22, 10, 1, 0, 0, 99, 99}),
       23,
       2,
       7,
       {{1, 1, "b"}, {22, 1, "c"}, {23, 1, " "}}},
      {"ClearArea",
       csi("5;5H") + "abcd" + csi("5;5H"),
       avt({22, 12, 0x1F, 1, 2}),
       5,
       5,
       7,
       {{5, 5, "   ", 0x1F}, {6, 5, "   ", 0x1F}, {5, 8, "d", 7}, {7, 5, " ", 7}}},
      {"FillArea", "", avt({22, 13, 0x2A, '#', 0, 3}), 1, 1, 7, {{1, 1, "####", 0x2A}, {1, 5, " ", 7}, {2, 1, " ", 7}}},
      {"FillAreaStopsAtTheWindowEdges", csi("23;79H"), avt({22, 13, 0x4E, '@', 9, 9}), 23, 79, 7, {{23, 78, " @@"}}},

      // AVATAR pattern repeat.
      {"PatternRepeat", "", avt({22, 25, 3, 'a', 'b', 'c', 2}), 1, 7, 7, {{1, 1, "abcabc "}}},
      {"PatternWithCodes", "", avt({22, 25, 4, 22, 1, 0x1E, 'x', 3}), 1, 4, 0x1E, {{1, 1, "xxx", 0x1E}}},
      {"PatternRepeatZeroTimes", "", avt({22, 25, 2, 'a', 'b', 0}) + "z", 1, 2, 7, {{1, 1, "z "}}},
      {"NestedPattern", "", avt({22, 25, 6, 'x', 22, 25, 1, 'y', 3, 2}), 1, 9, 7, {{1, 1, "xyyyxyyy "}}},
      {"DoublyNestedPattern",
       "",
       avt({22, 25, 11, 22, 25, 6, 'x', 22, 25, 1, 'y', 2, 2, '-', 2}),
       1,
       15,
       7,
       {{1, 1, "xyyxyy-xyyxyy- "}}},
      // The open case: a pattern of length 0 still takes its count and repeats nothing.
      {"EmptyPattern", "", avt({22, 25, 0, 5}) + "z", 1, 2, 7, {{1, 1, "z "}}},
      {"EmptyNestedPattern", "", avt({22, 25, 5, 'a', 22, 25, 0, 9, 3}), 1, 4, 7, {{1, 1, "aaa "}}},
  };
  return table;
}

struct Outcome {
  std::array<std::uint8_t, kScreenBytes> cells;
  int row, col, attr;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome run(const Case& c, const std::vector<std::string_view>& pieces) {
  Emulator e;
  e.local.setAvatar(c.avatar);
  e.local.showText(c.setup);
  for (auto piece : pieces) e.local.showText(piece);
  Outcome o{};
  std::copy_n(e.screen.data(), kScreenBytes, o.cells.begin());
  o.row = e.local.row();
  o.col = e.local.col();
  o.attr = e.local.attribute();
  return o;
}

class EmulatorCase : public testing::TestWithParam<Case> {};

TEST_P(EmulatorCase, ShowsTheExpectedCells) {
  const Case& c = GetParam();
  Emulator e;
  e.local.setAvatar(c.avatar);
  e.local.showText(c.setup);
  e.local.showText(c.input);
  EXPECT_EQ(e.local.row(), c.row);
  EXPECT_EQ(e.local.col(), c.col);
  EXPECT_EQ(e.local.attribute(), c.attr);
  EXPECT_EQ(e.screen.cursor().row, c.row);
  EXPECT_EQ(e.screen.cursor().col, c.col);
  for (const Cells& cells : c.cells) {
    EXPECT_EQ(e.text(cells.row, cells.col, cells.text.size()), cells.text) << "at " << cells.row << "," << cells.col;
    if (cells.attr < 0) continue;
    for (std::size_t i = 0; i < cells.text.size(); ++i)
      EXPECT_EQ(e.screen.attrAt(cells.row, cells.col + static_cast<int>(i)), cells.attr)
          << "at " << cells.row << "," << cells.col + static_cast<int>(i);
  }
  EXPECT_TRUE(e.statusRowsIntact());
}

// State is kept across calls: the input split at any point, or fed byte by byte, acts as if sent
// in one text.
TEST_P(EmulatorCase, SplitAnywhereActsAsWhole) {
  const Case& c = GetParam();
  std::string_view in = c.input;
  const Outcome whole = run(c, {in});
  for (std::size_t cut = 1; cut < in.size(); ++cut)
    EXPECT_EQ(run(c, {in.substr(0, cut), in.substr(cut)}), whole) << "split at " << cut;
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < in.size(); ++i) bytes.push_back(in.substr(i, 1));
  EXPECT_EQ(run(c, bytes), whole) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(LocalScreen, EmulatorCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& caseInfo) { return std::string(caseInfo.param.name); });

// A text of many lines, the cursor on the bottom row: the lines that scroll out of sight are passed
// over, and the screen reads as if every byte had been written (as it is when they come one at a
// time, since a single byte never holds enough line ends).
TEST(LocalScreenTest, ManyLinesInOneTextActAsByteByByte) {
  auto lines = [](int count, const std::string& end) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "Line " + std::to_string(i) + " of many, with some words" + end;
    return s;
  };
  const std::string bottom = csi("23;1H");
  struct ManyLines {
    const char* name;
    std::string setup, input;
  } cases[] = {
      {"CrLfLines", bottom, lines(100, "\r\n")},
      {"EndsInsideALine", bottom, lines(60, "\r\n") + "half a line"},
      {"LoneLineFeedsAndReturns", bottom, lines(30, "\n") + lines(30, "\r") + lines(30, "\r\n") + lines(5, "\n")},
      {"WrappedLines", bottom, lines(20, "\r\n") + std::string(250, 'w') + "\r\n" + lines(40, "\r\n")},
      {"ColourHalfWay", csi("1;33m") + bottom, lines(50, "\r\n") + csi("0;36m") + lines(40, "\r\n")},
      {"ColourNearTheEnd", bottom, lines(50, "\r\n") + csi("44m") + lines(10, "\r\n")},
      {"CursorMovesAtTheEnd", bottom, lines(50, "\r\n") + csi("5A") + "up" + csi("s") + lines(3, "\r\n")},
      {"PlainControlCharacters", bottom, lines(30, "\x07\x00\r\n"s) + lines(30, "\r\n")},
      {"TabsAndBackspaces", bottom, lines(30, "\t\r\n") + lines(30, "\b\r\n")},
      {"InsertMode", bottom + "abc\r" + avt({22, 9}), lines(40, "\r\n")},
      {"NotOnTheBottomRow", csi("5;1H"), lines(40, "\r\n")},
      {"FormFeedAfter", bottom, lines(40, "\r\n") + "\f" + lines(30, "\r\n")},
      {"ExactlyTheWindowAndOne", bottom, lines(24, "\r\n")},
  };
  for (const ManyLines& m : cases) {
    const Case c{m.name, m.setup, m.input, 0, 0, 0, {}};
    std::vector<std::string_view> bytes;
    std::string_view in = c.input;
    for (std::size_t i = 0; i < in.size(); ++i) bytes.push_back(in.substr(i, 1));
    EXPECT_EQ(run(c, {in}), run(c, bytes)) << m.name;
  }
  Emulator e;
  e.local.showText(bottom + lines(100, "\r\n"));
  EXPECT_EQ(e.text(22, 1, 30), "Line 99 of many, with some wor");
  EXPECT_EQ(e.text(23, 1, 5), "     ");
  EXPECT_EQ(e.text(1, 1, 7), "Line 78");
  EXPECT_TRUE(e.statusRowsIntact());
}

// Text known to be plain lines (the door's messages) takes the path that passes over lines
// without reading them; wherever a varied stream is cut, and whichever start of a piece goes that
// way, the screen, the cursor, the colour and the parser's state are those of every byte shown
// one at a time.
TEST(LocalScreenTest, TextLinesActAsByteByByteWhereverCut) {
  auto lines = [](int count, std::size_t width) {
    std::string s;
    for (int i = 0; i < count; ++i) {
      std::string line = "Line " + std::to_string(i) + " of the message";
      line.resize(width, '.');
      s += line + "\r\n";
    }
    return s;
  };
  const std::string stream = csi("1;33;44m") + "coloured" + csi("12;5H") + lines(5, 30) + lines(40, 70) + csi("0;36m") +
                             "\x16\x01\x1f"
                             "avatar" +
                             "\x19*\x0a" + lines(30, 200) + csi("s") + "\x0c" + lines(3, 10) + csi("5A") +
                             lines(26, 79) + csi("u") + "\t\b" + lines(24, 80) + "\x16\x08\x03\x07" + "\x16\x09" +
                             lines(30, 20) + "\x16\x03" + lines(60, 5) + csi("1m") + "\x1b[3" + lines(2, 4) +
                             "\x16\x19\x03"
                             "ab\r\x02" +
                             lines(50, 40) + "end";
  const std::string probe = "5;9HX" + csi("7m") + "Y";  // shows what the parser would do next
  auto outcome = [&](Emulator& e) {
    e.local.showText(probe);
    Outcome o{};
    std::copy_n(e.screen.data(), kScreenBytes, o.cells.begin());
    o.row = e.local.row();
    o.col = e.local.col();
    o.attr = e.local.attribute() | (e.local.insertMode() ? 0x100 : 0);
    return o;
  };
  Emulator plain;
  for (char c : stream) plain.local.showText(std::string_view(&c, 1));
  const Outcome expected = outcome(plain);
  // The stream in pieces of every size from 1 to its length; each piece's longest start of plain
  // lines goes as text lines, its rest as ordinary text.
  int passedAsLines = 0;
  for (std::size_t piece = 1; piece <= stream.size(); piece += piece < 64 ? 1 : 97) {
    Emulator lazy;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::string_view part = std::string_view(stream).substr(at, piece);
      const TextLines textLines = TextLines::longestStartOf(part);
      passedAsLines += textLines.empty() ? 0 : 1;
      lazy.local.showTextLines(textLines);
      lazy.local.showText(part.substr(textLines.bytes().size()));
    }
    EXPECT_EQ(outcome(lazy), expected) << "in pieces of " << piece;
    EXPECT_TRUE(lazy.statusRowsIntact()) << "in pieces of " << piece;
  }
  EXPECT_GT(passedAsLines, 100);
  Emulator whole;
  whole.local.showText(stream);
  EXPECT_EQ(outcome(whole), expected);
}

TEST(LocalScreenTest, MonochromeIgnoresColourNumbers) {
  Emulator e;
  e.local.initialise(true, true, 23);
  e.local.showText(csi("1;31;44m"));
  EXPECT_EQ(e.local.attribute(), 0x0F);
  e.local.showText(csi("0;5;7m"));
  EXPECT_EQ(e.local.attribute(), 0xF0);
}

TEST(LocalScreenTest, DefaultScrollCountComesFromInitialise) {
  Emulator e;
  e.local.initialise(true, false, 2);
  e.local.showText("a\r\nb\r\nc\r\nd");
  e.local.showText(avt({22, 10, 0, 1, 1, 4, 80}));
  EXPECT_EQ(e.text(1, 1, 1), "c");
  EXPECT_EQ(e.text(2, 1, 1), "d");
  EXPECT_EQ(e.text(3, 1, 1), " ");
}

TEST(LocalScreenTest, InitialiseResetsTheState) {
  Emulator e;
  e.local.showText(csi("5;5H") + csi("s") + csi("1;31m") + avt({22, 9}) + csi("12"));
  e.local.initialise(true, false, 23);
  EXPECT_EQ(e.local.attribute(), 7);
  EXPECT_EQ(e.local.row(), 1);
  EXPECT_EQ(e.local.col(), 1);
  EXPECT_FALSE(e.local.insertMode());
  e.local.showText("m" + csi("3;3H") + csi("u"));  // no sequence pending; the saved cursor is home
  EXPECT_EQ(e.text(1, 1, 2), "m ");
  EXPECT_EQ(e.local.row(), 1);
  EXPECT_EQ(e.local.col(), 1);
}

TEST(LocalScreenTest, SetCursorClampsAndMovesTheHardwareCursor) {
  Emulator e;
  e.local.setCursor(30, 0);
  EXPECT_EQ(e.local.row(), 23);
  EXPECT_EQ(e.local.col(), 1);
  EXPECT_EQ(e.screen.cursor().row, 23);
  e.local.showText("ab");
  EXPECT_EQ(e.text(23, 1, 2), "ab");
}

TEST(LocalScreenTest, ClearWindowLeavesTheStatusRows) {
  Emulator e;
  e.local.showText(csi("44m") + "abc");
  e.local.clearWindow();
  EXPECT_EQ(e.text(1, 1, 3), "   ");
  EXPECT_EQ(e.screen.attrAt(23, 80), 0x17);
  EXPECT_EQ(e.local.col(), 1);
  EXPECT_TRUE(e.statusRowsIntact());
}

// A nested group that asks for 250 x 255 bytes adds no more than the growth limit.
TEST(LocalScreenTest, NestedPatternGrowthIsCapped) {
  Emulator e;
  std::string inner = avt({22, 25, 250}) + std::string(250, 'x') + avt({255});
  std::string in = avt({22, 25, 255}) + inner + "y" + avt({1});
  e.local.showText(in);
  // kMaxPatternGrowth x's from 1,1, then the y.
  const int cells = static_cast<int>(LocalScreen::kMaxPatternGrowth);
  EXPECT_EQ(e.local.row(), 23);
  EXPECT_EQ(e.local.col(), cells % 80 + 2);
  EXPECT_EQ(e.text(23, cells % 80, 2), "xy");
  EXPECT_TRUE(e.statusRowsIntact());
}

// A repeat sends at most kMaxRepeatOutput bytes; 255 times 255 bytes stays below it.
TEST(LocalScreenTest, RepeatOutputIsCapped) {
  const std::string nested510 = avt({22, 25, 10, 22, 25, 1, 'x', 255, 22, 25, 1, 'x', 255, 255});
  const std::string plain255 = avt({22, 25, 255}) + std::string(255, 'x') + avt({255});
  struct {
    std::string input;
    std::size_t written;
  } const cases[] = {{nested510, LocalScreen::kMaxRepeatOutput}, {plain255, 255 * 255}};
  for (const auto& c : cases) {
    Emulator e;
    e.local.showText(c.input + "y");
    const int col = static_cast<int>(c.written % 80) + 1;
    EXPECT_EQ(e.text(23, col - 1, 2), "xy") << c.written;
    EXPECT_EQ(e.local.col(), col + 1) << c.written;
  }
}

// Patterns built to grow again at every step, and repeats whose pieces fall into different
// repetitions of a pattern, end and stay in the window.
TEST(LocalScreenTest, HostilePatternsEnd) {
  const std::vector<std::string> inputs = {
      avt({22, 25, 7, 22, 25, 3, 22, 25, 200, 255, 255}),
      avt({22, 25, 5, 22, 25, 3, 22, 25, 255}) + avt({22, 25, 200}) + std::string(199, 'q') + avt({255}),
      avt({22, 25, 3, 22, 25, 200, 255}),
      avt({22, 25, 2, 25, 22, 255}) + avt({25, 3, 255}),
      avt({22, 25, 4, 22, 25, 1, 22, 255}) + "tail",
  };
  for (const auto& in : inputs) {
    Emulator e;
    e.local.showText(in);
    e.local.showText(kEsc + csi("0m") + "\r\n" + "ok");
    EXPECT_TRUE(e.statusRowsIntact());
    EXPECT_GE(e.local.row(), 1);
    EXPECT_LE(e.local.row(), 23);
  }
}

}  // namespace
}  // namespace kivot
