#pragma once
// The board's screen: a page of cells (a CP437 character and a PC attribute each) as large as the
// SysOp's terminal, and its renderer, which like the door's keeps what the terminal shows and
// writes only the cells that changed. The boxes are CP437's line characters; on a UTF-8 terminal
// they, and every other character, go out as UTF-8, elsewhere as the nearest ASCII ('+', '-',
// '|', '?' for a letter ASCII lacks).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivot::spy {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class CellGrid {
 public:
  CellGrid(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  void clear(std::uint8_t attr = 0x07);
  // Cells outside the grid are left alone.
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr);
  // The CP437 text from (row, col) on, in `width` cells (the rest of the row for -1): cut to it,
  // and padded with blanks when `pad`.
  void text(int row, int col, std::string_view cp437, std::uint8_t attr, int width = -1, bool pad = true);
  void fill(int row, int col, int width, std::uint8_t ch, std::uint8_t attr);
  // A frame of single lines around the rectangle (corners included), its inside left as it is.
  void frame(int top, int left, int bottom, int right, std::uint8_t attr);
  const Cell& at(int row, int col) const;
  // The row's characters as CP437 (for tests).
  std::string rowText(int row) const;

  // Where the terminal's cursor stands, when it is shown (the message editor).
  struct Cursor {
    int row = 1, col = 1;
    bool visible = false;
  };
  Cursor cursor;

 private:
  int rows_, cols_;
  std::vector<Cell> cells_;
};

// CP437's single-line box characters.
namespace box {
inline constexpr std::uint8_t kHorizontal = 0xC4, kVertical = 0xB3, kTopLeft = 0xDA, kTopRight = 0xBF,
                              kBottomLeft = 0xC0, kBottomRight = 0xD9, kLeftTee = 0xC3, kRightTee = 0xB4;
}

class GridRenderer {
 public:
  // utf8: the terminal takes UTF-8; monochrome: as NO_COLOR asks, reverse video for a background
  // and bold for a bright foreground only.
  GridRenderer(bool utf8, bool monochrome);

  // The next render draws every cell, as on a terminal showing anything.
  void invalidate();
  // Appends what brings the terminal from the last frame to this one.
  void render(const CellGrid& grid, std::string& out);

 private:
  void moveTo(int row, int col, std::string& out);
  void appendCharacter(std::uint8_t ch, std::string& out) const;

  bool utf8_, monochrome_;
  std::vector<Cell> front_;
  int rows_ = 0, cols_ = 0;
  bool valid_ = false;
  int pen_ = -1;
  int termRow_ = 0, termCol_ = 0;  // 0: not known
  int cursorShown_ = -1;           // -1: not known
};

// Whether the terminal takes UTF-8, from the locale's variables as the C library reads them
// (LC_ALL, else LC_CTYPE, else LANG: a codeset of UTF-8).
bool localeIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace kivot::spy
