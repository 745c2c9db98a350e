#pragma once
// The editor's fixed layout on the 80 x 25 text screen: title, rules, menu bar, the blue pattern
// with the banner, the help line, and the framed boxes with their shadow that the menus and the
// dialogs share. Rows and columns count from 1; column 80 and row 25 are never written.

#include <cstdint>
#include <string_view>

#include "formats/colour.h"
#include "platform/screen/text_screen.h"

namespace kivot::editor {

struct Menu;

namespace attr {
inline constexpr std::uint8_t kFrame = colourCode(11, 0);  // boxes, title, help line
inline constexpr std::uint8_t kText = colourCode(3, 0);    // labels, prompts, menu bar
inline constexpr std::uint8_t kRule = colourCode(15, 0);
inline constexpr std::uint8_t kPattern = colourCode(1, 0);
inline constexpr std::uint8_t kHighlight = colourCode(15, 1);  // open menu, chosen entry, titles
inline constexpr std::uint8_t kShadow = colourCode(8, 0);
inline constexpr std::uint8_t kProgress = colourCode(9, 0);
inline constexpr std::uint8_t kFailure = colourCode(12, 0);
inline constexpr std::uint8_t kNormal = colourCode(7, 0);
inline constexpr std::uint8_t kBlink = 0x80;
}  // namespace attr

inline constexpr int kLastColumn = 79;
inline constexpr int kHelpRow = 24;
// The terminal the editor needs: every row it draws (row 25 it never writes) and the page's
// 80 columns, so that 80 x 24, the size most terminals open with, is enough.
inline constexpr int kNeededRows = kHelpRow, kNeededColumns = 80;

// A box by its outer corners (borders included).
struct Box {
  int top, left, bottom, right;
};

// Rows 1 to 23 of the menu screen.
void drawBackground(TextScreen& screen);
// The bar title of the menu, its box with every label in normal colours, and the box's shadow.
void drawMenu(TextScreen& screen, const Menu& menu);
// Entry e (from 1) of the menu, highlighted or in normal colours.
void drawEntry(TextScreen& screen, const Menu& menu, int e, bool highlighted);
void showHelp(TextScreen& screen, std::string_view help, std::uint8_t colour = attr::kFrame);

// A single-line frame with double top and bottom borders in kFrame, the title (if any) on the
// top border behind "╒═", blanks inside; then its shadow.
void drawBox(TextScreen& screen, const Box& box, std::string_view title = {});
// The two columns right of the box and the row below it, shifted two columns right, keep their
// characters and turn dark grey.
void castShadow(TextScreen& screen, const Box& box);

}  // namespace kivot::editor
