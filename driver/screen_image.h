#pragma once
// What the caller's screen showed at one moment, as the local screen recorded it (the driver's
// emulator mirrors every byte the caller gets): the text window's cells, the cursor and the colour
// in effect. The driver keeps one from before its own texts (a chat, the SysOp's shell, a warning)
// moved the caller's screen under the door, and draws it again once they have been read.

#include <array>
#include <cstdint>

#include "driver/local_screen.h"

namespace kivot {

class ScreenImage {
 public:
  explicit ScreenImage(const LocalScreen& local);

  // Puts the local screen alone back as it was; nothing goes to the caller.
  void putBack(LocalScreen& local) const;

  int row() const { return row_; }
  int col() const { return col_; }
  std::uint8_t attribute() const { return attr_; }
  std::uint8_t charAt(int row, int col) const { return cells_[offset(row, col)]; }
  std::uint8_t attrAt(int row, int col) const { return cells_[offset(row, col) + 1]; }

  // The first and last column of `row` that show something: a character, or a background
  // colour; first > last when the whole row is blank on black, as a cleared screen is.
  struct Span {
    int first, last;
  };
  Span shownSpan(int row) const;

 private:
  static constexpr int kRows = LocalScreen::kBottom;
  static constexpr std::size_t offset(int row, int col) {
    return static_cast<std::size_t>((row - 1) * kRowBytes + (col - 1) * 2);
  }
  bool shows(int row, int col) const;

  std::array<std::uint8_t, static_cast<std::size_t>(kRows* kRowBytes)> cells_{};
  int row_, col_;
  std::uint8_t attr_;
};

}  // namespace kivot
