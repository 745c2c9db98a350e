// The text page's BIOS scroll of a rectangle, both ways.
#include "platform/screen/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kivot {
namespace {

// Rows 1 to 5 hold "a" to "e" at columns 1 and 2; the rectangle is rows 1 to 5, column 2 only.
std::string scrolled(bool up, int lines) {
  TextScreen screen;
  for (int row = 1; row <= 5; ++row) {
    char c = static_cast<char>('a' + row - 1);
    screen.writeAt(row, 1, std::string(2, c), 7);
  }
  if (up)
    screen.scrollUp(1, 2, 5, 2, lines, 0x1F);
  else
    screen.scrollDown(1, 2, 5, 2, lines, 0x1F);
  std::string cells;
  // Each row's first two cells, "*" behind a blank cell in the fill colour.
  for (int row = 1; row <= 6; ++row)
    cells += screen.rowText(row).substr(0, 2) + (screen.attrAt(row, 2) == 0x1F ? "*" : "") + "|";
  return cells;
}

TEST(TextScreen, ScrollMovesTheRectangleAndBlanksWhatComesFree) {
  struct Case {
    bool up;
    int lines;
    const char* cells;
  } cases[] = {
      {true, 2, "ac|bd|ce|d *|e *|  |"}, {false, 2, "a *|b *|ca|db|ec|  |"},   {true, 1, "ab|bc|cd|de|e *|  |"},
      {false, 1, "a *|ba|cb|dc|ed|  |"}, {true, 0, "a *|b *|c *|d *|e *|  |"}, {false, 9, "a *|b *|c *|d *|e *|  |"},
  };
  for (const Case& c : cases) EXPECT_EQ(scrolled(c.up, c.lines), c.cells) << (c.up ? "up " : "down ") << c.lines;
}

// The page as video memory with every scroll moving cells: what the screen must read like
// however it keeps its rows.
struct MovingCellsPage {
  std::array<std::uint8_t, kScreenBytes> cells{};

  MovingCellsPage() {
    for (int i = 0; i < kScreenBytes; i += 2) {
      cells[static_cast<std::size_t>(i)] = ' ';
      cells[static_cast<std::size_t>(i) + 1] = 7;
    }
  }
  std::uint8_t* at(int row, int col) { return cells.data() + TextScreen::offset(row, col); }
  void scroll(int top, int left, int bottom, int right, int lines, std::uint8_t attr, bool up) {
    top = std::clamp(top, 1, kScreenRows), bottom = std::clamp(bottom, 1, kScreenRows);
    left = std::clamp(left, 1, kScreenCols), right = std::clamp(right, 1, kScreenCols);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    const auto width = static_cast<std::size_t>(right - left + 1) * 2;
    for (int k = 0; k < height - lines; ++k) {
      const int to = up ? top + k : bottom - k;
      std::copy_n(at(up ? to + lines : to - lines, left), width, at(to, left));
    }
    const int firstBlank = up ? bottom - lines + 1 : top;
    for (int row = firstBlank; row < firstBlank + lines; ++row)
      for (int col = left; col <= right; ++col) at(row, col)[0] = ' ', at(row, col)[1] = attr;
  }
};

struct PageStep {
  enum Kind { Write, Up, Down } kind;
  int top, left, bottom, right, lines;  // Write: top, left the cell; lines the character's offset
};

TEST(TextScreen, RowsReadAsIfEveryScrollMovedTheCells) {
  // Whole-row scrolls of the window and of the page, partial ones in between, writes across the
  // rows' ends, and clears; checked cell by cell after every step, and as video memory.
  const std::vector<PageStep> steps = {
      {PageStep::Write, 1, 1, 0, 0, 0},  {PageStep::Up, 1, 1, 23, 80, 1},    {PageStep::Write, 23, 75, 0, 0, 1},
      {PageStep::Up, 1, 1, 23, 80, 1},   {PageStep::Up, 1, 1, 23, 80, 3},    {PageStep::Write, 12, 1, 0, 0, 2},
      {PageStep::Down, 1, 1, 23, 80, 2}, {PageStep::Up, 5, 10, 20, 40, 2},   {PageStep::Write, 24, 70, 0, 0, 3},
      {PageStep::Down, 3, 1, 25, 80, 1}, {PageStep::Up, 0, 0, 99, 99, 4},    {PageStep::Write, 0, 300, 0, 0, 4},
      {PageStep::Up, 1, 1, 23, 80, 0},   {PageStep::Write, 25, 1, 0, 0, 5},  {PageStep::Down, 10, 1, 12, 80, 9},
      {PageStep::Up, 2, 1, 24, 80, 1},   {PageStep::Down, 2, 30, 24, 80, 1},
  };
  TextScreen screen;
  MovingCellsPage page;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const PageStep& s = steps[i];
    const auto attr = static_cast<std::uint8_t>(0x10 + i);
    if (s.kind == PageStep::Write) {
      // A long text from the cell on, running over the rows' ends as video memory does.
      std::string text(200, '\0');
      for (std::size_t k = 0; k < text.size(); ++k)
        text[k] = static_cast<char>('!' + (k * 7 + i * 13 + static_cast<std::size_t>(s.lines)) % 90);
      screen.writeAt(s.top, s.left, text, attr);
      long o = static_cast<long>(s.top - 1) * kRowBytes + static_cast<long>(s.left - 1) * 2;
      for (char c : text) {
        if (o >= 0 && o + 1 < kScreenBytes) {
          page.cells[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(c);
          page.cells[static_cast<std::size_t>(o) + 1] = attr;
        }
        o += 2;
      }
    } else {
      const bool up = s.kind == PageStep::Up;
      if (up)
        screen.scrollUp(s.top, s.left, s.bottom, s.right, s.lines, attr);
      else
        screen.scrollDown(s.top, s.left, s.bottom, s.right, s.lines, attr);
      page.scroll(s.top, s.left, s.bottom, s.right, s.lines, attr, up);
    }
    for (int row = 1; row <= kScreenRows; ++row) {
      std::string chars;
      for (int col = 1; col <= kScreenCols; ++col) chars.push_back(static_cast<char>(page.at(row, col)[0]));
      ASSERT_EQ(screen.rowText(row), chars) << "step " << i << " row " << row;
      for (int col = 1; col <= kScreenCols; ++col) {
        ASSERT_EQ(screen.charAt(row, col), page.at(row, col)[0]) << "step " << i << " at " << row << "," << col;
        ASSERT_EQ(screen.attrAt(row, col), page.at(row, col)[1]) << "step " << i << " at " << row << "," << col;
      }
    }
    if (i % 3 == 2) {  // as video memory, now and then, so that later steps start from either layout
      ASSERT_TRUE(std::equal(page.cells.begin(), page.cells.end(), screen.data())) << "step " << i;
    }
  }
  const TextScreen copy = screen;  // a copy reads the same, in either layout
  EXPECT_TRUE(std::equal(page.cells.begin(), page.cells.end(), copy.data()));
  screen.clear(0x4F);
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(screen.rowText(row), std::string(kScreenCols, ' '));
  EXPECT_EQ(screen.attrAt(13, 40), 0x4F);
}

}  // namespace
}  // namespace kivot
