#include <array>
#include <cstdint>
#include <string>

#include "editor/dialogs.h"
#include "editor/editor_screen.h"
#include "editor/key_input.h"

namespace kivot::editor {

namespace {

constexpr Box kBox{10, 31, 19, 48};
constexpr Box kCovered{10, 31, 20, 50};  // the box and its shadow
constexpr int kGridRow = 11, kGridColumn = 32;
constexpr int kForegrounds = 16, kBackgrounds = 8;
constexpr std::uint8_t kCell = 4, kMark = 8;  // ♦ and ◘

// The cells the picker covers, put back when it closes.
class SavedArea {
 public:
  explicit SavedArea(const TextScreen& screen) {
    std::size_t i = 0;
    for (int row = kCovered.top; row <= kCovered.bottom; ++row)
      for (int col = kCovered.left; col <= kCovered.right; ++col, ++i)
        cells_[i] = {screen.charAt(row, col), screen.attrAt(row, col)};
  }
  void restore(TextScreen& screen) const {
    std::size_t i = 0;
    for (int row = kCovered.top; row <= kCovered.bottom; ++row)
      for (int col = kCovered.left; col <= kCovered.right; ++col, ++i)
        screen.put(row, col, cells_[i].ch, cells_[i].attr);
  }

 private:
  struct Cell {
    std::uint8_t ch, attr;
  };
  static constexpr std::size_t kCells =
      static_cast<std::size_t>((kCovered.bottom - kCovered.top + 1) * (kCovered.right - kCovered.left + 1));
  std::array<Cell, kCells> cells_{};
};

void drawCell(TextScreen& screen, int f, int b) { screen.put(kGridRow + b, kGridColumn + f, kCell, colourCode(f, b)); }

// The mark in its cell's colours; where the foreground is the background it would not show, and
// is drawn in white (black on light grey) on that background instead.
void drawMark(TextScreen& screen, int f, int b) {
  constexpr int kLightGrey = 7, kBlack = 0, kWhite = 15;
  const int ink = f != b ? f : b == kLightGrey ? kBlack : kWhite;
  screen.put(kGridRow + b, kGridColumn + f, kMark, colourCode(ink, b));
}

int wrapped(int v, int count) { return (v % count + count) % count; }

}  // namespace

std::string pickColour(Platform& platform, std::string_view value, std::string_view title) {
  TextScreen& screen = platform.console.screen();
  SavedArea saved(screen);

  drawBox(screen, kBox, title);
  for (int b = 0; b < kBackgrounds; ++b)
    for (int f = 0; f < kForegrounds; ++f) drawCell(screen, f, b);

  // The grid has backgrounds 0 to 7 only. A stored code of 128 or more (bit 7, blink, which this
  // editor never writes) starts on the cell of its low seven bits: same foreground, background
  // without bit 7.
  std::uint8_t code = value.empty() ? 0 : static_cast<std::uint8_t>(value[0]);
  int f = code & 0x0F;
  int b = (code >> 4) & 0x07;
  drawMark(screen, f, b);

  bool entered = false;
  for (;;) {
    BiosKey k = waitForKey(platform);
    if (k.ch == key::kEnter || k.ch == key::kEsc) {
      entered = k.ch == key::kEnter;
      break;
    }
    if (!isExtended(k)) continue;
    int df = 0, db = 0;
    switch (k.scan) {
      case scan::kUp:
        db = -1;
        break;
      case scan::kDown:
        db = 1;
        break;
      case scan::kLeft:
        df = -1;
        break;
      case scan::kRight:
        df = 1;
        break;
      default:
        continue;
    }
    drawCell(screen, f, b);
    f = wrapped(f + df, kForegrounds);
    b = wrapped(b + db, kBackgrounds);
    drawMark(screen, f, b);
  }

  saved.restore(screen);
  if (!entered) return std::string(value);
  return std::string(1, static_cast<char>(colourCode(f, b)));
}

}  // namespace kivot::editor
