#include "platform/screen/text_screen.h"

#include <algorithm>
#include <cstring>

namespace kivot {

TextScreen::TextScreen() {
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells_[static_cast<std::size_t>(i)] = ' ';
    cells_[static_cast<std::size_t>(i) + 1] = 7;
  }
  for (int r = 0; r < kScreenRows; ++r)
    rowStart_[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(r * kRowBytes);
}

std::uint8_t* TextScreen::data() {
  putRowsInOrder();
  return cells_.data();
}

const std::uint8_t* TextScreen::data() const {
  putRowsInOrder();
  return cells_.data();
}

// Only the layout changes, not what the page shows, so a const page may do it as well.
void TextScreen::putRowsInOrder() const {
  if (inOrder_) return;
  std::array<std::uint8_t, kScreenBytes> ordered;
  for (std::size_t r = 0; r < kScreenRows; ++r) {
    std::copy_n(cells_.data() + rowStart_[r], kRowBytes, ordered.data() + r * kRowBytes);
    rowStart_[r] = static_cast<std::uint16_t>(r * kRowBytes);
  }
  cells_ = ordered;
  inOrder_ = true;
}

void TextScreen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  std::uint8_t* cell = rowCells(row) + (col - 1) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

void TextScreen::writeAt(int row, int col, std::string_view text, std::uint8_t attr) {
  long o = static_cast<long>(row - 1) * kRowBytes + static_cast<long>(col - 1) * 2;
  std::size_t i = 0;
  if (o < 0) {  // the cells in front of the page are dropped
    i = static_cast<std::size_t>((1 - o) / 2);
    o += static_cast<long>(i) * 2;
  }
  // A row's part at a time, the text running on into the next row.
  while (i < text.size() && o + 1 < kScreenBytes) {
    std::uint8_t* cells = rowCells(static_cast<int>(o / kRowBytes) + 1);
    for (long at = o % kRowBytes; at < kRowBytes && i < text.size(); at += 2, o += 2, ++i) {
      cells[at] = static_cast<std::uint8_t>(text[i]);
      cells[at + 1] = attr;
    }
  }
}

// BIOS video functions 6 (up) and 7: the rectangle's rows move `lines` towards its top or its
// bottom, and the rows that come free are blanked. Whole rows move by their index alone.
void TextScreen::scroll(int top, int left, int bottom, int right, int lines, std::uint8_t attr, bool up) {
  top = std::clamp(top, 1, kScreenRows);
  left = std::clamp(left, 1, kScreenCols);
  bottom = std::clamp(bottom, 1, kScreenRows);
  right = std::clamp(right, 1, kScreenCols);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  const auto first = rowStart_.begin() + (top - 1), last = rowStart_.begin() + bottom;
  const auto width = static_cast<std::size_t>(right - left + 1) * 2;
  if (width == kRowBytes) {
    if (lines < height) {
      std::rotate(first, up ? first + lines : last - lines, last);
      inOrder_ = false;
    }
  } else {
    // From the edge the rows move towards, so that no row is overwritten before it has moved.
    for (int k = 0; k < height - lines; ++k) {
      const int to = up ? top + k : bottom - k;
      const int from = up ? to + lines : to - lines;
      std::copy_n(rowCells(from) + (left - 1) * 2, width, rowCells(to) + (left - 1) * 2);
    }
  }
  const std::array<std::uint8_t, 8> blanks = {' ', attr, ' ', attr, ' ', attr, ' ', attr};
  const int firstBlank = up ? bottom - lines + 1 : top;
  for (int row = firstBlank; row < firstBlank + lines; ++row) {
    std::uint8_t* cells = rowCells(row) + (left - 1) * 2;
    std::size_t i = 0;
    for (; i + blanks.size() <= width; i += blanks.size()) std::memcpy(cells + i, blanks.data(), blanks.size());
    for (; i < width; i += 2) std::memcpy(cells + i, blanks.data(), 2);
  }
}

void TextScreen::scrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  scroll(top, left, bottom, right, lines, attr, true);
}

void TextScreen::scrollDown(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  scroll(top, left, bottom, right, lines, attr, false);
}

std::string TextScreen::rowText(int row) const {
  std::string s;
  s.reserve(kScreenCols);
  const std::uint8_t* cells = rowCells(row);
  for (int col = 0; col < kScreenCols; ++col) s.push_back(static_cast<char>(cells[col * 2]));
  return s;
}

}  // namespace kivot
