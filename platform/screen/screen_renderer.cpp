#include "platform/screen/screen_renderer.h"

#include <algorithm>

#include "formats/colour.h"
#include "formats/cp437.h"

namespace kivot {

namespace {

// A monochrome adapter shows black on light grey as reverse video, black on black as nothing,
// blue as underline and bit 3 as intense.
std::string monochromeSequence(std::uint8_t attr) {
  int fg = attr & 7, bg = (attr >> 4) & 7;
  std::string s = "\x1b[0";
  if (bg == 7 && fg == 0) {
    s += ";7";
  } else if (bg == 0 && fg == 0) {
    s += ";8";
  } else {
    if (fg == 1) s += ";4";
    if (attr & 8) s += ";1";
  }
  if (attr & 0x80) s += ";5";
  return s + "m";
}

std::uint16_t cellValue(const TextScreen& s, int row, int col) {
  return static_cast<std::uint16_t>(s.charAt(row, col) | s.attrAt(row, col) << 8);
}

std::size_t cellIndex(int row, int col) { return static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1)); }

const char* shapeSequence(TerminalKind kind, CursorShape shape) {
  // The PC's cursor blinks. The Linux console draws the half block as its lower half.
  if (kind == TerminalKind::LinuxConsole) return shape == CursorShape::Underline ? "\x1b[?2c" : "\x1b[?4c";
  return shape == CursorShape::Underline ? "\x1b[3 q" : "\x1b[1 q";
}

}  // namespace

ScreenRenderer::ScreenRenderer(TerminalKind kind, bool monochrome) : kind_(kind) {
  for (int a = 0; a < 256; ++a) {
    auto attr = static_cast<std::uint8_t>(a);
    sgr_[attr] = monochrome ? monochromeSequence(attr) : sgrOfAttribute(attr);
  }
}

void ScreenRenderer::setTerminalSize(int rows, int cols) {
  if (rows == terminalRows_ && cols == terminalCols_) return;
  terminalRows_ = rows;
  terminalCols_ = cols;
  fitPage();
}

void ScreenRenderer::setFootnote(std::string text) {
  if (text == footnote_) return;
  footnote_ = std::move(text);
  fitPage();
}

void ScreenRenderer::fitPage() {
  const bool footnote = !footnote_.empty() && terminalRows_ > 1;
  rows_ = std::clamp(terminalRows_ - (footnote ? 1 : 0), 1, kScreenRows);
  cols_ = std::clamp(terminalCols_, 1, kScreenCols);
  invalidate();
}

void ScreenRenderer::invalidate() {
  valid_ = false;
  termRow_ = termCol_ = 0;
  pen_ = -1;
  cursorShown_.reset();
  shape_.reset();
}

void ScreenRenderer::moveTo(int row, int col, std::string& out) {
  if (termRow_ == row && termCol_ == col) return;
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  termRow_ = row;
  termCol_ = col;
}

void ScreenRenderer::drawCell(const TextScreen& screen, int row, int col, std::string& out) {
  std::uint8_t attr = screen.attrAt(row, col);
  if (attr != pen_) {
    out += sgr_[attr];
    pen_ = attr;
  }
  appendUtf8(out, screen.charAt(row, col));
  front_[cellIndex(row, col)] = cellValue(screen, row, col);
  termCol_ = col + 1;
  if (termCol_ > cols_) termRow_ = termCol_ = 0;  // at the margin: where it stands is the terminal's affair
}

bool ScreenRenderer::cursorUpToDate(const HardwareCursor& c, int row, int col) const {
  if (!c.visible) return cursorShown_ == false;
  return cursorShown_ == true && shape_ == c.shape && termRow_ == row && termCol_ == col;
}

void ScreenRenderer::render(const TextScreen& screen, std::string& out) {
  const HardwareCursor& cursor = screen.cursor();
  int cursorRow = std::clamp(cursor.row, 1, rows_), cursorCol = std::clamp(cursor.col, 1, cols_);
  bool full = !valid_;
  bool cellsChanged = full;
  for (int row = 1; row <= rows_ && !cellsChanged; ++row)
    for (int col = 1; col <= cols_ && !cellsChanged; ++col)
      cellsChanged = front_[cellIndex(row, col)] != cellValue(screen, row, col);
  if (!cellsChanged && cursorUpToDate(cursor, cursorRow, cursorCol)) return;

  if (cellsChanged) {
    if (cursorShown_ != false) out += "\x1b[?25l";  // no cursor flitting across the screen
    cursorShown_ = false;
  }
  if (full) {
    out += "\x1b[0m\x1b[2J";
    pen_ = -1;
  }
  for (int row = 1; row <= rows_ && cellsChanged; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      if (!full && front_[cellIndex(row, col)] == cellValue(screen, row, col)) continue;
      // A short run of unchanged cells is cheaper to write again than to jump over.
      if (termRow_ == row && col > termCol_ && col - termCol_ <= 3)
        while (termCol_ < col) drawCell(screen, row, termCol_, out);
      moveTo(row, col, out);
      drawCell(screen, row, col, out);
    }
  }
  if (full && !footnote_.empty() && terminalRows_ > rows_) {
    moveTo(terminalRows_, 1, out);
    out += "\x1b[0;7m" + footnote_.substr(0, static_cast<std::size_t>(std::max(terminalCols_, 1))) + "\x1b[0m";
    pen_ = -1;
    termRow_ = termCol_ = 0;
  }
  valid_ = true;

  if (cursor.visible) {
    if (shape_ != cursor.shape) out += shapeSequence(kind_, cursor.shape);
    shape_ = cursor.shape;
    moveTo(cursorRow, cursorCol, out);
    if (cursorShown_ != true) out += "\x1b[?25h";
    cursorShown_ = true;
  } else if (cursorShown_ != false) {
    out += "\x1b[?25l";
    cursorShown_ = false;
  }
}

}  // namespace kivot
