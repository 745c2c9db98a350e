// The renderer's output as libvterm shows it must be the text screen: characters, colours and the
// cursor, after a full draw and after any number of partial ones.
#include "platform/screen/screen_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "formats/cp437.h"
#include "tests/e2e/harness/vt_screen.h"

namespace kivot {
namespace {

using e2e::VtScreen;

std::string glyph(std::uint8_t ch) {
  std::string s;
  appendUtf8(s, ch);
  return s;
}

// Differences between what the terminal shows and the visible part of the screen, the first few
// spelled out.
std::string differences(const VtScreen& vt, const TextScreen& screen) {
  std::string diffs;
  int count = 0;
  for (int row = 1; row <= vt.rows(); ++row) {
    for (int col = 1; col <= vt.cols(); ++col) {
      auto cell = vt.cell(row, col);
      std::string want = glyph(screen.charAt(row, col));
      if (cell.text == want && cell.attribute == screen.attrAt(row, col)) continue;
      if (++count <= 5)
        diffs += "(" + std::to_string(row) + "," + std::to_string(col) + ") shows '" + cell.text + "' attr " +
                 std::to_string(cell.attribute) + ", screen has '" + want + "' attr " +
                 std::to_string(screen.attrAt(row, col)) + "\n";
    }
  }
  const auto& c = screen.cursor();
  if (vt.cursorVisible() != c.visible) diffs += "cursor visibility differs\n";
  if (c.visible) {
    int row = std::min(c.row, vt.rows()), col = std::min(c.col, vt.cols());
    if (vt.cursorRow() != row || vt.cursorCol() != col)
      diffs += "cursor at " + std::to_string(vt.cursorRow()) + "," + std::to_string(vt.cursorCol()) + " not " +
               std::to_string(row) + "," + std::to_string(col) + "\n";
    int shape = c.shape == CursorShape::Underline ? VTERM_PROP_CURSORSHAPE_UNDERLINE : VTERM_PROP_CURSORSHAPE_BLOCK;
    if (vt.cursorShape() != shape) diffs += "cursor shape differs\n";
  }
  if (count > 5) diffs += std::to_string(count) + " cells differ\n";
  return diffs;
}

class RendererTest : public testing::Test {
 protected:
  std::string draw() {
    std::string out;
    renderer.render(screen, out);
    vt.feed(out);
    return out;
  }

  TextScreen screen;
  ScreenRenderer renderer;
  VtScreen vt{kScreenRows, kScreenCols};
};

TEST_F(RendererTest, FullDrawShowsEveryCharacterAndAttribute) {
  for (int i = 0; i < kScreenRows * kScreenCols; ++i)  // every byte, every attribute (7 is prime to 256)
    screen.put(i / kScreenCols + 1, i % kScreenCols + 1, static_cast<std::uint8_t>(i),
               static_cast<std::uint8_t>(i * 7));
  screen.cursor() = {12, 40, true, CursorShape::Underline};
  draw();
  EXPECT_EQ(differences(vt, screen), "");
  // Glyphs spelled out here, not through the table the renderer uses.
  screen.writeAt(1, 1, std::string("\x00\x01\x03\x0f\x1b\x7f\xb0\xb1\xb2\xc4\xc9\xcd\xdb\xe1\xff", 15), 0x07);
  draw();
  const char* expected[] = {" ", "☺", "♥", "☼", "←", "⌂", "░", "▒", "▓", "─", "╔", "═", "█", "ß", "\u00a0"};
  for (int col = 1; col <= 15; ++col) EXPECT_EQ(vt.cell(1, col).text, expected[col - 1]) << "column " << col;
}

TEST_F(RendererTest, AttributesBrightAndBlink) {
  struct {
    std::uint8_t attr;
    bool blink;
  } cases[] = {{0x07, false}, {0x0F, false}, {0x1E, false}, {0x4F, false}, {0x70, false},
               {0x87, true},  {0x9C, true},  {0xF0, true},  {0x08, false}, {0x00, false}};
  for (std::size_t i = 0; i < std::size(cases); ++i) screen.put(3, static_cast<int>(i) + 1, 'A', cases[i].attr);
  draw();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto cell = vt.cell(3, static_cast<int>(i) + 1);
    EXPECT_EQ(cell.attribute, cases[i].attr) << "attribute " << int(cases[i].attr);
    EXPECT_EQ(cell.blink, cases[i].blink) << "attribute " << int(cases[i].attr);
  }
  EXPECT_EQ(renderer.attributeSequence(0x1E), "\x1b[0;93;44m");
  EXPECT_EQ(renderer.attributeSequence(0xCF), "\x1b[0;97;41;5m");
}

TEST_F(RendererTest, PartialDrawsWriteOnlyWhatChanged) {
  draw();
  EXPECT_EQ(draw(), "") << "nothing changed, nothing written";
  screen.put(5, 10, 'X', 0x1E);
  std::string one = draw();
  EXPECT_NE(one.find('X'), std::string::npos);
  EXPECT_LT(one.size(), 40u) << testing::PrintToString(one);
  screen.cursor().row = 7;
  std::string move = draw();
  EXPECT_EQ(move, "\x1b[7;1H");
  EXPECT_EQ(differences(vt, screen), "");
}

TEST_F(RendererTest, RandomEditsKeepTheTerminalEqualToTheScreen) {
  std::mt19937 rng(2024);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  draw();
  for (int round = 0; round < 300; ++round) {
    for (int edits = pick(0, 4); edits > 0; --edits) {
      auto attr = static_cast<std::uint8_t>(pick(0, 255));
      switch (pick(0, 4)) {
        case 0:
          screen.put(pick(1, 25), pick(1, 80), static_cast<std::uint8_t>(pick(0, 255)), attr);
          break;
        case 1:
          screen.writeAt(pick(1, 25), pick(1, 80),
                         std::string(static_cast<std::size_t>(pick(1, 30)), static_cast<char>(pick(32, 255))), attr);
          break;
        case 2:
          screen.scrollUp(pick(1, 25), pick(1, 80), pick(1, 25), pick(1, 80), pick(0, 3), attr);
          break;
        case 3:
          screen.scrollDown(pick(1, 25), pick(1, 80), pick(1, 25), pick(1, 80), pick(0, 3), attr);
          break;
        default:
          screen.cursor() = {pick(1, 25), pick(1, 80), pick(0, 3) != 0,
                             pick(0, 1) ? CursorShape::Underline : CursorShape::HalfBlock};
      }
    }
    draw();
    std::string d = differences(vt, screen);
    ASSERT_EQ(d, "") << "after round " << round;
  }
}

TEST_F(RendererTest, CursorHiddenShownAndShaped) {
  screen.cursor() = {4, 9, false, CursorShape::Underline};
  draw();
  EXPECT_FALSE(vt.cursorVisible());
  screen.cursor() = {4, 9, true, CursorShape::HalfBlock};
  draw();
  EXPECT_TRUE(vt.cursorVisible());
  EXPECT_EQ(vt.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  screen.cursor().shape = CursorShape::Underline;
  draw();
  EXPECT_EQ(differences(vt, screen), "");
}

TEST_F(RendererTest, InvalidateRedrawsEverythingOnATerminalShowingAnythingElse) {
  screen.writeAt(10, 30, "before the shell", 0x1F);
  screen.cursor() = {10, 46, true, CursorShape::HalfBlock};
  draw();
  VtScreen fresh(kScreenRows, kScreenCols);
  fresh.feed("$ ls\r\nsome output\x1b[0 q\x1b[31m");  // what a shell left there
  renderer.invalidate();
  std::string out;
  renderer.render(screen, out);
  fresh.feed(out);
  EXPECT_EQ(differences(fresh, screen), "");
}

TEST_F(RendererTest, SmallerTerminalShowsTheTopLeftOfThePage) {
  VtScreen small(20, 60);
  renderer.setTerminalSize(20, 60);
  for (int row = 1; row <= kScreenRows; ++row)
    screen.writeAt(row, 1, std::string(80, static_cast<char>('A' + row)), 0x17);
  screen.cursor() = {25, 80, true, CursorShape::Underline};
  std::string out;
  renderer.render(screen, out);
  small.feed(out);
  EXPECT_EQ(differences(small, screen), "");
  EXPECT_EQ(small.cursorRow(), 20);
  EXPECT_EQ(small.cursorCol(), 60);
}

// A footnote takes the terminal's last row; the page gets the rows above it, and the footnote
// stays through partial draws and comes back with whole ones.
TEST_F(RendererTest, AFootnoteKeepsTheLastRowOfTheTerminal) {
  VtScreen small(24, 70);
  renderer.setTerminalSize(24, 70);
  const std::string note = "Terminal 70x24 is smaller than the 80x25 screen: its last rows and columns are not shown";
  renderer.setFootnote(note);
  for (int row = 1; row <= kScreenRows; ++row)
    screen.writeAt(row, 1, std::string(80, static_cast<char>('A' + row)), 0x17);
  screen.cursor() = {25, 80, true, CursorShape::Underline};
  auto render = [&] {
    std::string out;
    renderer.render(screen, out);
    small.feed(out);
  };
  render();
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(small.rowText(row), std::string(70, static_cast<char>('A' + row)));
  EXPECT_EQ(small.rowText(24), note.substr(0, 70));
  EXPECT_TRUE(small.cell(24, 1).reverse);
  EXPECT_EQ(small.cursorRow(), 23);
  screen.writeAt(5, 1, "changed", 0x17);
  render();
  EXPECT_EQ(small.rowText(5).substr(0, 7), "changed");
  EXPECT_EQ(small.rowText(24), note.substr(0, 70));
  renderer.setFootnote("");  // the terminal fits again
  renderer.setTerminalSize(25, 80);
  VtScreen fits(25, 80);
  std::string out;
  renderer.render(screen, out);
  fits.feed(out);
  EXPECT_EQ(differences(fits, screen), "");
}

TEST(Renderer, MonochromeShowsAttributesAsAMonochromeDisplay) {
  ScreenRenderer mono(TerminalKind::Xterm, true);
  struct {
    std::uint8_t attr;
    std::string_view sgr;
  } cases[] = {{0x07, "\x1b[0m"},   {0x0F, "\x1b[0;1m"}, {0x01, "\x1b[0;4m"}, {0x09, "\x1b[0;4;1m"},
               {0x70, "\x1b[0;7m"}, {0x00, "\x1b[0;8m"}, {0x87, "\x1b[0;5m"}, {0x1E, "\x1b[0;1m"}};
  for (const auto& c : cases) EXPECT_EQ(mono.attributeSequence(c.attr), c.sgr) << int(c.attr);
}

TEST(Renderer, LinuxConsoleGetsItsOwnCursorShapes) {
  ScreenRenderer console(TerminalKind::LinuxConsole);
  TextScreen screen;
  std::string out;
  console.render(screen, out);
  EXPECT_NE(out.find("\x1b[?2c"), std::string::npos);
  screen.cursor().shape = CursorShape::HalfBlock;
  out.clear();
  console.render(screen, out);
  EXPECT_EQ(out, "\x1b[?4c");
  EXPECT_EQ(out.find(" q"), std::string::npos);
}

}  // namespace
}  // namespace kivot
