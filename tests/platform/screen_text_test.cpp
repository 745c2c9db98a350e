// The text page's BIOS scroll of a rectangle, both ways.
#include "platform/screen/text_screen.h"

#include <gtest/gtest.h>

#include <string>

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
      {true, 2, "ac|bd|ce|d *|e *|  |"},    {false, 2, "a *|b *|ca|db|ec|  |"},
      {true, 1, "ab|bc|cd|de|e *|  |"},     {false, 1, "a *|ba|cb|dc|ed|  |"},
      {true, 0, "a *|b *|c *|d *|e *|  |"}, {false, 9, "a *|b *|c *|d *|e *|  |"},
  };
  for (const Case& c : cases) EXPECT_EQ(scrolled(c.up, c.lines), c.cells) << (c.up ? "up " : "down ") << c.lines;
}

}  // namespace
}  // namespace kivot
