#include "editor/editor_screen.h"

#include <algorithm>
#include <string>

#include "editor/menu_table.h"
#include "formats/cp437.h"

namespace kivot::editor {

namespace {

constexpr std::string_view kTitle = "RemoteAccess Zantovik Configuration, v1.00";
constexpr int kBannerWidth = 29;
constexpr int kBannerColumn = 26;
struct BannerLine {
  int row;
  std::string_view text;
};
constexpr BannerLine kBanner[] = {
    {12, " KIVOT Who's-Online Settings "},
    {14, " Multi-Node RemoteAccess BBS "},
};
static_assert(kBanner[0].text.size() == kBannerWidth && kBanner[1].text.size() == kBannerWidth);

void fillRow(TextScreen& screen, int row, std::string_view glyph, std::uint8_t colour) {
  for (int col = 1; col <= kLastColumn; ++col) screen.writeAt(row, col, glyph, colour);
}

std::string repeated(std::string_view glyph, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += glyph;
  return s;
}

}  // namespace

void drawBackground(TextScreen& screen) {
  screen.writeAt(1, 1, kTitle, attr::kFrame);
  fillRow(screen, 2, "─"_cp437, attr::kRule);
  std::string bar(78, ' ');
  for (int m = 1; m <= kMenuCount; ++m)
    bar.replace(static_cast<std::size_t>(menu(m).boxLeft - 1), menu(m).barTitle.size(), menu(m).barTitle);
  screen.writeAt(3, 1, bar, attr::kText);
  fillRow(screen, 4, "─"_cp437, attr::kRule);
  for (int row = 5; row <= 22; ++row) fillRow(screen, row, "▓"_cp437, attr::kPattern);
  for (const BannerLine& line : kBanner) screen.writeAt(line.row, kBannerColumn, line.text, attr::kHighlight);
  fillRow(screen, 23, "─"_cp437, attr::kRule);
}

void drawMenu(TextScreen& screen, const Menu& menu) {
  screen.writeAt(3, menu.boxLeft, menu.barTitle, attr::kHighlight);
  int count = static_cast<int>(menu.entries.size());
  Box box{kMenuTopRow, menu.boxLeft, kMenuTopRow + count + 1, menu.boxRight()};
  drawBox(screen, box);
  for (int e = 1; e <= count; ++e) drawEntry(screen, menu, e, false);
}

void drawEntry(TextScreen& screen, const Menu& menu, int e, bool highlighted) {
  screen.writeAt(kMenuTopRow + e, menu.entryColumn(), menu.entries[static_cast<std::size_t>(e - 1)].label,
                 highlighted ? attr::kHighlight : attr::kText);
}

void showHelp(TextScreen& screen, std::string_view help, std::uint8_t colour) {
  std::string line(help.substr(0, kLastColumn));
  line.resize(kLastColumn, ' ');
  screen.writeAt(kHelpRow, 1, line, colour);
}

void drawBox(TextScreen& screen, const Box& box, std::string_view title) {
  int inner = box.right - box.left - 1;
  int titleRoom = std::max(0, inner - 1);
  title = title.substr(0, static_cast<std::size_t>(titleRoom));
  screen.writeAt(box.top, box.left, "╒═"_cp437, attr::kFrame);
  screen.writeAt(box.top, box.left + 2, title, attr::kHighlight);
  int afterTitle = box.left + 2 + static_cast<int>(title.size());
  screen.writeAt(box.top, afterTitle, repeated("═"_cp437, box.right - afterTitle) + std::string("╕"_cp437),
                 attr::kFrame);
  std::string side(static_cast<std::size_t>(inner) + 2, ' ');  // "│", the blanks, "│"
  side.front() = side.back() = "│"_cp437[0];
  for (int row = box.top + 1; row < box.bottom; ++row) screen.writeAt(row, box.left, side, attr::kFrame);
  screen.writeAt(box.bottom, box.left, std::string("╘"_cp437) + repeated("═"_cp437, inner) + std::string("╛"_cp437),
                 attr::kFrame);
  castShadow(screen, box);
}

void castShadow(TextScreen& screen, const Box& box) {
  auto darken = [&screen](int row, int col) { screen.put(row, col, screen.charAt(row, col), attr::kShadow); };
  for (int row = box.top + 1; row <= box.bottom; ++row) {
    darken(row, box.right + 1);
    darken(row, box.right + 2);
  }
  for (int col = box.left + 2; col <= box.right + 2; ++col) darken(box.bottom + 1, col);
}

}  // namespace kivot::editor
