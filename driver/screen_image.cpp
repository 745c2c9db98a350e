#include "driver/screen_image.h"

#include <algorithm>

namespace kivot {

namespace {
constexpr std::uint8_t kBackgroundBits = 0x70;
}  // namespace

ScreenImage::ScreenImage(const LocalScreen& local) : row_(local.row()), col_(local.col()), attr_(local.attribute()) {
  const TextScreen& screen = local.screen();
  for (int row = 1; row <= kRows; ++row) std::copy_n(screen.rowCells(row), kRowBytes, cells_.begin() + offset(row, 1));
}

void ScreenImage::putBack(LocalScreen& local) const {
  TextScreen& screen = local.screen();
  for (int row = 1; row <= kRows; ++row) std::copy_n(cells_.begin() + offset(row, 1), kRowBytes, screen.rowCells(row));
  local.setAttribute(attr_);
  local.setCursor(row_, col_);
}

bool ScreenImage::shows(int row, int col) const {
  const std::uint8_t ch = charAt(row, col);
  return (ch != ' ' && ch != 0) || (attrAt(row, col) & kBackgroundBits) != 0;
}

ScreenImage::Span ScreenImage::shownSpan(int row) const {
  Span span{1, 0};
  while (span.first <= kScreenCols && !shows(row, span.first)) ++span.first;
  if (span.first > kScreenCols) return span;
  span.last = kScreenCols;
  while (!shows(row, span.last)) --span.last;
  return span;
}

}  // namespace kivot
