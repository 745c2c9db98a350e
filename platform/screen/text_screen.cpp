#include "platform/screen/text_screen.h"

#include <algorithm>

namespace kivot {

TextScreen::TextScreen() {
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells_[static_cast<std::size_t>(i)] = ' ';
    cells_[static_cast<std::size_t>(i) + 1] = 7;
  }
}

void TextScreen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  auto o = static_cast<std::size_t>(offset(row, col));
  cells_[o] = ch;
  cells_[o + 1] = attr;
}

void TextScreen::writeAt(int row, int col, std::string_view text, std::uint8_t attr) {
  long o = static_cast<long>(row - 1) * kRowBytes + static_cast<long>(col - 1) * 2;
  for (char c : text) {
    if (o >= 0 && o + 1 < kScreenBytes) {
      cells_[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(c);
      cells_[static_cast<std::size_t>(o) + 1] = attr;
    }
    o += 2;
  }
}

namespace {

struct Rect {
  int top, left, bottom, right;
};

// BIOS video functions 6 (up) and 7: the rectangle's rows move `lines` towards its top or its
// bottom, and the rows that come free are blanked.
void scroll(TextScreen& screen, Rect r, int lines, std::uint8_t attr, bool up) {
  r = {std::clamp(r.top, 1, kScreenRows), std::clamp(r.left, 1, kScreenCols), std::clamp(r.bottom, 1, kScreenRows),
       std::clamp(r.right, 1, kScreenCols)};
  if (r.top > r.bottom || r.left > r.right) return;
  int height = r.bottom - r.top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  auto width = static_cast<std::size_t>(r.right - r.left + 1) * 2;
  // From the edge the rows move towards, so that no row is overwritten before it has moved.
  for (int k = 0; k < height - lines; ++k) {
    int to = up ? r.top + k : r.bottom - k;
    int from = up ? to + lines : to - lines;
    std::uint8_t* cells = screen.data();
    std::copy_n(cells + TextScreen::offset(from, r.left), width, cells + TextScreen::offset(to, r.left));
  }
  int firstBlank = up ? r.bottom - lines + 1 : r.top;
  for (int row = firstBlank; row < firstBlank + lines; ++row)
    for (int col = r.left; col <= r.right; ++col) screen.put(row, col, ' ', attr);
}

}  // namespace

void TextScreen::scrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  scroll(*this, {top, left, bottom, right}, lines, attr, true);
}

void TextScreen::scrollDown(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  scroll(*this, {top, left, bottom, right}, lines, attr, false);
}

std::string TextScreen::rowText(int row) const {
  std::string s;
  s.reserve(kScreenCols);
  for (int col = 1; col <= kScreenCols; ++col) s.push_back(static_cast<char>(charAt(row, col)));
  return s;
}

}  // namespace kivot
