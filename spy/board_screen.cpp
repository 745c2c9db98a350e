#include "spy/board_screen.h"

#include <algorithm>

#include "files/letter_case.h"
#include "formats/colour.h"
#include "formats/cp437.h"

namespace kivot::spy {

namespace {

// The nearest ASCII of a CP437 character for a terminal without UTF-8.
char asciiOf(std::uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
  if (ch == 0x18) return '^';  // the arrows up and down
  if (ch == 0x19) return 'v';
  if (ch == 0xB3 || ch == 0xBA) return '|';
  if (ch == 0xC4 || ch == 0xCD) return '-';
  if (ch > 0xB3 && ch < 0xDB) return '+';
  if ((ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF)) return '#';
  return '?';
}

std::string monochromeSequence(std::uint8_t attr) {
  std::string s = "\x1b[0";
  if ((attr >> 4) & 7) s += ";7";
  if (attr & 8) s += ";1";
  return s + "m";
}

}  // namespace

CellGrid::CellGrid(int rows, int cols)
    : rows_(std::max(rows, 1)), cols_(std::max(cols, 1)), cells_(static_cast<std::size_t>(rows_ * cols_)) {}

void CellGrid::clear(std::uint8_t attr) {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attr});
  cursor.visible = false;
}

void CellGrid::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return;
  cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))] = {ch, attr};
}

void CellGrid::text(int row, int col, std::string_view cp437, std::uint8_t attr, int width, bool pad) {
  if (width < 0) width = cols_ - col + 1;
  const auto shown = std::min(cp437.size(), static_cast<std::size_t>(std::max(width, 0)));
  for (std::size_t i = 0; i < shown; ++i)
    put(row, col + static_cast<int>(i), static_cast<std::uint8_t>(cp437[i]), attr);
  if (pad) fill(row, col + static_cast<int>(shown), width - static_cast<int>(shown), ' ', attr);
}

void CellGrid::fill(int row, int col, int width, std::uint8_t ch, std::uint8_t attr) {
  for (int i = 0; i < width; ++i) put(row, col + i, ch, attr);
}

void CellGrid::frame(int top, int left, int bottom, int right, std::uint8_t attr) {
  fill(top, left + 1, right - left - 1, box::kHorizontal, attr);
  fill(bottom, left + 1, right - left - 1, box::kHorizontal, attr);
  for (int row = top + 1; row < bottom; ++row) {
    put(row, left, box::kVertical, attr);
    put(row, right, box::kVertical, attr);
  }
  put(top, left, box::kTopLeft, attr);
  put(top, right, box::kTopRight, attr);
  put(bottom, left, box::kBottomLeft, attr);
  put(bottom, right, box::kBottomRight, attr);
}

const Cell& CellGrid::at(int row, int col) const {
  return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
}

std::string CellGrid::rowText(int row) const {
  std::string text;
  for (int col = 1; col <= cols_; ++col) text += static_cast<char>(at(row, col).ch);
  return text;
}

GridRenderer::GridRenderer(bool utf8, bool monochrome) : utf8_(utf8), monochrome_(monochrome) {}

void GridRenderer::invalidate() {
  valid_ = false;
  pen_ = -1;
  termRow_ = termCol_ = 0;
  cursorShown_ = -1;
}

void GridRenderer::moveTo(int row, int col, std::string& out) {
  if (termRow_ == row && termCol_ == col) return;
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  termRow_ = row;
  termCol_ = col;
}

void GridRenderer::appendCharacter(std::uint8_t ch, std::string& out) const {
  if (utf8_)
    appendUtf8(out, ch);
  else
    out += asciiOf(ch);
}

void GridRenderer::render(const CellGrid& grid, std::string& out) {
  if (grid.rows() != rows_ || grid.cols() != cols_) {
    rows_ = grid.rows();
    cols_ = grid.cols();
    front_.assign(static_cast<std::size_t>(rows_ * cols_), Cell{});
    invalidate();
  }
  const bool full = !valid_;
  bool hidden = false;
  if (full) {
    out += "\x1b[?25l\x1b[0m\x1b[2J";
    cursorShown_ = 0;
    hidden = true;
    pen_ = -1;
  }
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      const Cell& cell = grid.at(row, col);
      Cell& shown = front_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
      if (!full && shown == cell) continue;
      if (!hidden && cursorShown_ != 0) out += "\x1b[?25l";  // no cursor flitting over the changes
      hidden = true;
      cursorShown_ = 0;
      moveTo(row, col, out);
      if (cell.attr != pen_) {
        out += monochrome_ ? monochromeSequence(cell.attr) : sgrOfAttribute(cell.attr);
        pen_ = cell.attr;
      }
      appendCharacter(cell.ch, out);
      shown = cell;
      // With autowrap off the cursor stays in the last column; where it is then is the terminal's.
      termCol_ = col < cols_ ? col + 1 : 0;
      if (termCol_ == 0) termRow_ = 0;
    }
  }
  valid_ = true;
  if (grid.cursor.visible) {
    moveTo(std::clamp(grid.cursor.row, 1, rows_), std::clamp(grid.cursor.col, 1, cols_), out);
    if (cursorShown_ != 1) out += "\x1b[?25h";
    cursorShown_ = 1;
  } else if (cursorShown_ != 0) {
    out += "\x1b[?25l";
    cursorShown_ = 0;
  }
}

bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* chosen = nullptr;
  for (const char* value : {lcAll, lcCtype, lang})
    if (value && *value) {
      chosen = value;
      break;
    }
  const std::string locale = files::lowerCased(chosen ? chosen : "");
  return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
}

}  // namespace kivot::spy
