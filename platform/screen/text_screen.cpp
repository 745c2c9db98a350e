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
Rect clampRect(int top, int left, int bottom, int right) {
  return {std::clamp(top, 1, kScreenRows), std::clamp(left, 1, kScreenCols), std::clamp(bottom, 1, kScreenRows),
          std::clamp(right, 1, kScreenCols)};
}
}  // namespace

void TextScreen::scrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  Rect r = clampRect(top, left, bottom, right);
  if (r.top > r.bottom || r.left > r.right) return;
  int height = r.bottom - r.top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  auto width = static_cast<std::size_t>(r.right - r.left + 1) * 2;
  for (int row = r.top; row + lines <= r.bottom; ++row)
    std::copy_n(&cells_[static_cast<std::size_t>(offset(row + lines, r.left))], width,
                &cells_[static_cast<std::size_t>(offset(row, r.left))]);
  for (int row = r.bottom - lines + 1; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) put(row, col, ' ', attr);
}

void TextScreen::scrollDown(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  Rect r = clampRect(top, left, bottom, right);
  if (r.top > r.bottom || r.left > r.right) return;
  int height = r.bottom - r.top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  auto width = static_cast<std::size_t>(r.right - r.left + 1) * 2;
  for (int row = r.bottom; row - lines >= r.top; --row)
    std::copy_n(&cells_[static_cast<std::size_t>(offset(row - lines, r.left))], width,
                &cells_[static_cast<std::size_t>(offset(row, r.left))]);
  for (int row = r.top; row < r.top + lines; ++row)
    for (int col = r.left; col <= r.right; ++col) put(row, col, ' ', attr);
}

std::string TextScreen::rowText(int row) const {
  std::string s;
  s.reserve(kScreenCols);
  for (int col = 1; col <= kScreenCols; ++col) s.push_back(static_cast<char>(charAt(row, col)));
  return s;
}

}  // namespace kivot
