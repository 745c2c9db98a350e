#pragma once
// The PC's 80 x 25 colour text page: cells of (character, attribute), 160 bytes a row, cell (row,
// column) from 1 at byte offset (row - 1) * 160 + (column - 1) * 2, as in video memory. Also the
// hardware cursor (position, visible, shape) and the BIOS scroll and clear of a rectangle.
//
// A scroll of whole rows (the terminal window's every line feed at its bottom) moves no cells:
// the page keeps its rows in any order and an index says where each one is. data() hands out the
// page in the video-memory layout, putting the rows back in order first when they have moved.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivot {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kRowBytes = 160;
inline constexpr int kScreenBytes = 4000;

enum class CursorShape { Underline, HalfBlock };

struct HardwareCursor {
  int row = 1;  // 1-based
  int col = 1;
  bool visible = true;
  CursorShape shape = CursorShape::Underline;
};

class TextScreen {
 public:
  TextScreen();  // blanks in light grey on black, cursor at 1,1

  // The page in the video-memory layout. Valid until the next scroll.
  std::uint8_t* data();
  const std::uint8_t* data() const;
  static constexpr int offset(int row, int col) { return (row - 1) * kRowBytes + (col - 1) * 2; }

  // The 160 bytes of a row (1 to 25, unchecked). Valid until the next scroll.
  std::uint8_t* rowCells(int row) { return cells_.data() + rowStart_[static_cast<std::size_t>(row - 1)]; }
  const std::uint8_t* rowCells(int row) const { return cells_.data() + rowStart_[static_cast<std::size_t>(row - 1)]; }

  std::uint8_t charAt(int row, int col) const { return rowCells(row)[(col - 1) * 2]; }
  std::uint8_t attrAt(int row, int col) const { return rowCells(row)[(col - 1) * 2 + 1]; }
  // Cells outside the page are ignored.
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr);
  // Left to right from (row, col) with no wrap check beyond the page: cells that would fall
  // outside the 4000 bytes of the page are dropped.
  void writeAt(int row, int col, std::string_view text, std::uint8_t attr);

  // BIOS video functions 6 and 7 on the rectangle (1-based, inclusive): scroll up or down by
  // `lines`, filling the new lines with blanks in `attr`; 0 lines, or as many as the rectangle
  // has rows or more, blanks the whole rectangle. Corners are clamped to the page.
  void scrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t attr);
  void scrollDown(int top, int left, int bottom, int right, int lines, std::uint8_t attr);
  void clear(std::uint8_t attr = 7) { scrollUp(1, 1, kScreenRows, kScreenCols, 0, attr); }

  HardwareCursor& cursor() { return cursor_; }
  const HardwareCursor& cursor() const { return cursor_; }

  // The 80 characters of a row as CP437 bytes (for tests and dumps).
  std::string rowText(int row) const;

 private:
  void scroll(int top, int left, int bottom, int right, int lines, std::uint8_t attr, bool up);
  void putRowsInOrder() const;

  // Where row r + 1 starts in cells_; a permutation of the rows' own offsets.
  mutable std::array<std::uint16_t, kScreenRows> rowStart_{};
  mutable std::array<std::uint8_t, kScreenBytes> cells_{};
  mutable bool inOrder_ = true;
  HardwareCursor cursor_;
};

}  // namespace kivot
